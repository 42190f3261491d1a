#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The long hold: builds the library (Release), starts a private PulseAudio server and a
# private PipeWire with its pulse server side by side, keeps every core busy at nice 10,
# and holds A (440 Hz) through each server for MINUTES minutes while soak.py watches
# every second of it: dropouts, phase jumps, level dips and the player's memory.
# Usage: soak.sh MINUTES [SERVER...]   (pulseaudio, pipewire: both unless named; a log per
# server is kept in SOAK_KEEP, if set, beside the servers' own logs: PipeWire's names each
# node that missed a cycle)
set -euo pipefail
cd "$(dirname "$0")/../.."
minutes=${1:?usage: soak.sh MINUTES [SERVER...]}
shift
servers=(pulseaudio pipewire)
[ $# -eq 0 ] || servers=("$@")
here=lib/tests/pulse

bash scripts/install-deps.sh --tests >&2
source scripts/measure/build.sh
build_measurement_targets tone_player

logs=${SOAK_KEEP:-$(mktemp -d)}
mkdir -p "$logs"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 1' INT TERM

for _ in $(seq "$(nproc)"); do
  nice -n 10 bash -c 'while :; do :; done' &
  pids+=($!)
done

soak() {
  local server=$1
  work=$(mktemp -d)  # not local: the EXIT trap below uses it
  source "$here/pulse_server.sh"
  trap 'stop_sound_server; for log in "$work"/*.log; do cp "$log" "$logs/$server-${log##*/}"; done; rm -rf "$work"' EXIT
  start_sound_server "$server" "$work" || { echo "the $server server did not come up" >&2; exit 1; }
  [ "$server" = pulseaudio ] || pw-metadata -n settings 0 log.level 3 >/dev/null || true
  /usr/bin/python3 "$here/soak.py" $((minutes * 60)) build-listen/lib/tests/pulse/tone_player
}
status=0
runs=()
for server in "${servers[@]}"; do
  soak "$server" >"$logs/$server.log" 2>&1 &
  runs+=($!)
done
echo "holding for $minutes min through ${servers[*]}, $(nproc) busy loops at nice 10; logs in $logs"
for run in "${runs[@]}"; do wait "$run" || status=1; done
for server in "${servers[@]}"; do echo "$server: $(tail -n 1 "$logs/$server.log")"; done
exit $status
