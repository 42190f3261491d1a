#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: pipewire_tone.sh MEASURE_TONE TONE_PLAYER
# Where PipeWire runs without its pulse server, TONE_PLAYER's tone still sounds: it is
# recorded from the null sink with PipeWire's own recorder and MEASURE_TONE checks its
# pitch and level. Then, with no sound server at all, a play fails at once with "No
# such device" and nothing else is printed.
set -euo pipefail
measure=$1
player=$2
source "$(dirname "$0")/pulse_server.sh"

work=$(mktemp -d)
recorder_pid=
cleanup() {
  [ -z "$recorder_pid" ] || kill "$recorder_pid" 2>/dev/null || true
  stop_sound_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() {
  echo "FAIL: $*" >&2
  cat "$work"/*.log >&2 || true
  exit 1
}

start_sound_server pipewire-only "$work" || fail "PipeWire did not come up"
pw-record --target capture -P stream.capture.sink=true --rate 44100 --channels 1 --format s16 \
  "$work/recording.wav" 2>"$work/recorder.log" &
recorder_pid=$!
sleep 1
timeout -k 5 20 "$player" 3 || fail "the tone player failed"
sleep 0.5
kill -INT "$recorder_pid"
wait "$recorder_pid" || true
recorder_pid=
python3 -c 'import sys, wave; sys.stdout.buffer.write(wave.open(sys.argv[1]).readframes(1 << 30))' \
  "$work/recording.wav" >"$work/recording.raw"
python3 "$measure" "$work/recording.raw" || fail "the recorded tone is wrong"
stop_sound_server

# Nothing answers now, and nothing starts: no server may be spawned.
start=$(date +%s%N)
if PULSE_SERVER=unix:$work/none "$player" 1 2>"$work/nothing.err"; then fail "a play without any output succeeded"; fi
took=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$(cat "$work/nothing.err")" = "PlaySinWav(440, 1, 0.4): No such device" ] ||
  fail "without any output, stderr holds: $(cat "$work/nothing.err")"
[ "$took" -lt 1000 ] || fail "the play without any output took $took ms"
echo "PipeWire alone: the tone sounds; nothing at all: ENODEV in $took ms, stderr quiet"
