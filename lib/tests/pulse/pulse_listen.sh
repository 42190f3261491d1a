#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: pulse_listen.sh [--server pulseaudio|pipewire] [--load] DRIVER [listen.py options...]
# Starts a private sound server (PulseAudio's own unless told) and has listen.py record
# and measure DRIVER's scenarios through it; with --load, every core runs a busy loop at
# nice 10 meanwhile.
set -euo pipefail
here=$(dirname "$0")
server=pulseaudio
load=
while :; do
  case "${1:-}" in
    --server) server=$2; shift 2 ;;
    --load) load=1; shift ;;
    *) break ;;
  esac
done
source "$here/pulse_server.sh"

work=$(mktemp -d)
load_pids=()
cleanup() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_sound_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
start_sound_server "$server" "$work" ||
  { echo "the $server server did not come up" >&2; cat "$work"/*.log >&2; exit 1; }

if [ -n "$load" ]; then
  for _ in $(seq "$(nproc)"); do
    nice -n 10 bash -c 'while :; do :; done' &
    load_pids+=($!)
  done
  echo "load: $(nproc) busy loops at nice 10"
fi
echo "server: $server"
/usr/bin/python3 "$here/listen.py" "$@"
