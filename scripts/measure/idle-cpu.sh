#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a stopped tone still costs: builds the library (Release), plays a tone for 2 s
# through a private PulseAudio server, stops it, and prints the CPU time that the
# process and the sound server use from 5 s to 15 s after the stop.
# Usage: idle-cpu.sh [LIBRARY_DIRECTORY]  (another build of libquelmo_wav.so.1 to measure)
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh --tests >&2
source scripts/measure/build.sh
build_measurement_targets tone_player
source lib/tests/pulse/pulse_server.sh
work=$(mktemp -d)
trap 'stop_pulse_server; rm -rf "$work"' EXIT
start_pulse_server "$work"

# CPU ticks (user + system) of a process so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

LD_LIBRARY_PATH=${1:-} build-listen/lib/tests/pulse/tone_player 2 16 &
player=$!
sleep 7
player_before=$(ticks "$player") server_before=$(ticks "$pulse_server_pid")
sleep 10
player_after=$(ticks "$player") server_after=$(ticks "$pulse_server_pid")
wait "$player"
hz=$(getconf CLK_TCK)
awk -v p=$((player_after - player_before)) -v s=$((server_after - server_before)) -v hz="$hz" \
  'BEGIN { printf "5-15 s after the stop: player %.2f%% CPU, sound server %.2f%% CPU\n", 100 * p / hz / 10, 100 * s / hz / 10 }'
