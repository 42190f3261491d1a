#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: pulse_tone.sh MEASURE_TONE [EMULATOR] TONE_PLAYER
# Starts a private PulseAudio server whose default sink is a null sink, records that
# sink's monitor (recorder.py, on a real-time thread) while TONE_PLAYER (run by EMULATOR,
# such as Wine, if given) sounds its tone through the library's player, and has
# MEASURE_TONE check the pitch and the level of what was recorded.
set -euo pipefail
measure=$1
shift
player=("$@")
source "$(dirname "$0")/pulse_server.sh"

work=$(mktemp -d)
recorder_pid=
cleanup() {
  if [ -n "$recorder_pid" ]; then
    kill "$recorder_pid" 2>/dev/null || true
    wait "$recorder_pid" 2>/dev/null || true
  fi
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

has_recorder() { [ -n "$(pactl list short source-outputs)" ]; }
python3 "$(dirname "$0")/recorder.py" "$work/recording.raw" capture.monitor &
recorder_pid=$!
wait_for has_recorder || fail "the recorder did not connect"
# The recorder asks for no low latency of its own (the library sets the sink's); give
# the server time to settle before the tone starts.
sleep 2

timeout -k 5 20 "${player[@]}" 3 || fail "the tone player failed"
sleep 0.5

kill "$recorder_pid" 2>/dev/null || fail "the recorder ended before the tone was measured"
wait "$recorder_pid" || fail "the recorder failed"
recorder_pid=

python3 "$measure" "$work/recording.raw" || fail "the recorded tone is wrong"
