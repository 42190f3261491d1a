#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a stopped tone still costs: builds the library (Release), plays a tone for 2 s
# through a private sound server, stops it, and prints the CPU time that the process and
# the sound server use from 5 s to 15 s after the stop, and the state of the server's
# sink then (whether it could suspend).
# Usage: idle-cpu.sh [--server pulseaudio|pipewire] [--recording] [LIBRARY_DIRECTORY]
#   --server: PulseAudio's own server (the default), or PipeWire with its pulse server;
#   --recording: a recorder takes the sink's monitor all along, as another program that
#   plays or records would keep the sink running: the sink cannot suspend then, and an
#   output that still took part in the server's cycles would cost the process CPU;
#   LIBRARY_DIRECTORY: another build of libquelmo_wav.so.1 to measure.
set -euo pipefail
cd "$(dirname "$0")/../.."
server=pulseaudio
recording=
while :; do
  case "${1:-}" in
    --server) server=$2; shift 2 ;;
    --recording) recording=1; shift ;;
    *) break ;;
  esac
done
bash scripts/install-deps.sh --tests >&2
source scripts/measure/build.sh
build_measurement_targets tone_player
source lib/tests/pulse/pulse_server.sh
work=$(mktemp -d)
trap 'stop_sound_server; rm -rf "$work"' EXIT
start_sound_server "$server" "$work"
if [ -n "$recording" ]; then
  /usr/bin/python3 lib/tests/pulse/recorder.py "$work/recording.raw" 2>/dev/null &
  sound_server_pids+=($!)
fi

# CPU ticks (user + system) of a process so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

LD_LIBRARY_PATH=${1:-} build-listen/lib/tests/pulse/tone_player 2 16 &
player=$!
sleep 7
player_before=$(ticks "$player") server_before=$(ticks "$sound_server_pid")
sleep 10
player_after=$(ticks "$player") server_after=$(ticks "$sound_server_pid")
sink=$(pactl list sinks short | awk '$2 == "capture" { print $NF }')
wait "$player"
hz=$(getconf CLK_TCK)
awk -v p=$((player_after - player_before)) -v s=$((server_after - server_before)) -v hz="$hz" -v sink="$sink" \
  'BEGIN { printf "5-15 s after the stop: player %d ticks (%.2f%% CPU), sound server %d ticks (%.2f%% CPU); the sink %s\n",
           p, 100 * p / hz / 10, s, 100 * s / hz / 10, sink }'
