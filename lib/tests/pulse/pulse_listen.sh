#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: pulse_listen.sh DRIVER [--load] [listen.py options...]
# Starts a private PulseAudio server and has listen.py record and measure DRIVER's
# scenarios through it; with --load, every core runs a busy loop at nice 10 meanwhile.
set -euo pipefail
here=$(dirname "$0")
driver=$1
shift
load=
if [ "${1:-}" = --load ]; then load=1; shift; fi
source "$here/pulse_server.sh"

work=$(mktemp -d)
load_pids=()
cleanup() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_pulse_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
start_pulse_server "$work" || { echo "the PulseAudio server did not come up" >&2; cat "$work/server.log" >&2; exit 1; }

if [ -n "$load" ]; then
  for _ in $(seq "$(nproc)"); do
    nice -n 10 bash -c 'while :; do :; done' &
    load_pids+=($!)
  done
  echo "load: $(nproc) busy loops at nice 10"
fi
/usr/bin/python3 "$here/listen.py" "$driver" "$@"
