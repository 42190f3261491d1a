#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: pulse_tone.sh MEASURE_TONE [EMULATOR] TONE_PLAYER
# Starts a private PulseAudio server whose default sink is a null sink, records that
# sink's monitor while TONE_PLAYER (run by EMULATOR, such as Wine, if given) sounds its
# tone through the library's player, and has MEASURE_TONE check the pitch and the
# level of what was recorded.
set -euo pipefail
measure=$1
shift
player=("$@")

work=$(mktemp -d)
server_pid=
recorder_pid=
cleanup() {
  for pid in $recorder_pid $server_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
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

# Polls COMMAND every 0.1 s for up to 10 s.
wait_for() {
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
load-module module-null-sink sink_name=capture format=s16le rate=44100 channels=1 norewinds=1
set-default-sink capture
PA

# A server of our own, also when run as root: no system mode, no pid file, no exit
# while idle, its state under the temporary directory.
mkdir "$work/home"
HOME=$work/home XDG_RUNTIME_DIR=$work/home XDG_CONFIG_HOME=$work/home \
  pulseaudio -n -F "$work/server.pa" --daemonize=no --system=false --use-pid-file=false \
    --exit-idle-time=-1 --disallow-exit --log-target=stderr >"$work/server.log" 2>&1 &
server_pid=$!

export PULSE_SERVER=unix:$work/native HOME=$work/home XDG_RUNTIME_DIR=$work/home
wait_for pactl info || fail "the PulseAudio server did not come up"

has_recorder() { [ -n "$(pactl list short source-outputs)" ]; }
parec -d capture.monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=10 \
  >"$work/recording.raw" &
recorder_pid=$!
wait_for has_recorder || fail "the recorder did not connect"
# The null sink renders in large blocks until a low-latency client is connected; give
# it time to settle before the tone starts.
sleep 2

SDL_AUDIODRIVER=pulseaudio timeout 20 "${player[@]}" 3 || fail "the tone player failed"
sleep 0.5

kill "$recorder_pid"
wait "$recorder_pid" || true
recorder_pid=

python3 "$measure" "$work/recording.raw" || fail "the recorded tone is wrong"
