#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: pulse_tone.sh [--reference REFERENCE] MEASURE_TONE [EMULATOR] TONE_PLAYER
# Starts a private PulseAudio server whose default sink is a null sink, records that
# sink's monitor (recorder.py, on a real-time thread) while TONE_PLAYER (run by EMULATOR,
# such as Wine, if given) sounds its tone through the library's player, and has
# MEASURE_TONE check the pitch and the level of what was recorded. With --reference,
# REFERENCE (run by EMULATOR too: wasapi_reference.exe) sounds a 1 kHz tone meanwhile
# into a second null sink, recorded too, for several times as long as the player's tone,
# and the player may drop out no more often than chance gives at its rate (dropouts.py).
set -euo pipefail
reference=
if [ "$1" = --reference ]; then
  reference=$2
  shift 2
fi
measure=$1
shift
player=("$@")
source "$(dirname "$0")/pulse_server.sh"

work=$(mktemp -d)
recorder_pids=()
cleanup() {
  local pid
  for pid in "${recorder_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  stop_pulse_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*" >&2
  echo "--- server log ---" >&2
  cat "$work/server.log" >&2 || true
  exit 1
}

start_pulse_server "$work" || fail "the PulseAudio server did not come up"

sinks=(capture)
if [ -n "$reference" ]; then
  add_reference_sink || fail "no reference sink"
  sinks+=(reference)
fi
for sink in "${sinks[@]}"; do
  python3 "$(dirname "$0")/recorder.py" "$work/$sink.raw" $sink.monitor &
  recorder_pids+=($!)
done
has_recorders() { [ "$(pactl list short source-outputs | wc -l)" = ${#sinks[@]} ]; }
wait_for has_recorders || fail "the recorders did not connect"
# The recorder asks for no low latency of its own (the library sets the sink's); give
# the server time to settle before the tone starts.
sleep 2

if [ -n "$reference" ]; then
  # Through the player's start, its 3 s of tone and its stop, and long after (dropouts.py).
  PULSE_SINK=reference "${player[@]:0:${#player[@]}-1}" "$reference" 1000 0.4 20 &
  reference_pid=$!
fi
timeout -k 5 20 "${player[@]}" 3 || fail "the tone player failed"
if [ -n "$reference" ]; then wait "$reference_pid" || fail "the reference failed"; fi
sleep 0.5

for pid in "${recorder_pids[@]}"; do
  kill "$pid" 2>/dev/null || fail "a recorder ended before the tone was measured"
  wait "$pid" || fail "a recorder failed"
done
recorder_pids=()

python3 "$measure" "$work/capture.raw" ${reference:+--reference "$work/reference.raw"} ||
  fail "the recorded tone is wrong"
