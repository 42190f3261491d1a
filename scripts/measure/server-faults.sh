#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library against a sound server that fails: builds the tone player (Release), then
#  1. kills a private PulseAudio server while a tone plays, starts a new one on the same
#     socket, and records whether the tone comes back on its own, and how soon;
#  2. freezes the server (SIGSTOP) before the first play, and times how long the play
#     holds up its caller.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh --tests >&2
source scripts/measure/build.sh
build_measurement_targets tone_player
player=build-listen/lib/tests/pulse/tone_player
source lib/tests/pulse/pulse_server.sh
work=$(mktemp -d)
trap 'stop_pulse_server; rm -rf "$work"' EXIT

echo "1. server killed and restarted while a tone plays"
start_pulse_server "$work"
"$player" 8 &
tone=$!
sleep 1.5
kill -9 "$pulse_server_pid"; wait "$pulse_server_pid" 2>/dev/null || true
sleep 1
start_pulse_server "$work"
restarted=$(date +%s.%N)
parec -d capture.monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=10 >"$work/after.raw" &
recorder=$!
sleep 4
kill "$recorder"; wait "$recorder" 2>/dev/null || true
wait "$tone" || echo "   the tone player failed"
/usr/bin/python3 - "$work/after.raw" <<'PY'
import sys, numpy as np
x = np.fromfile(sys.argv[1], dtype="<i2").astype(float)
loud = np.nonzero(np.abs(x) > 1000)[0]
if len(loud):
    print(f"   the tone came back {loud[0] / 44100:.2f} s after the new server's recorder started; "
          f"RMS after that {np.sqrt(np.mean(x[loud[0]:] ** 2)):.0f}")
else:
    print(f"   no tone in {len(x) / 44100:.1f} s after the restart")
PY
stop_pulse_server

echo "2. server frozen before the first play"
start_pulse_server "$work"
kill -STOP "$pulse_server_pid"
start=$(date +%s.%N)
"$player" 0 2>&1 | sed 's/^/   /' || true
end=$(date +%s.%N)
kill -CONT "$pulse_server_pid"
awk -v s="$start" -v e="$end" 'BEGIN { printf "   the play gave up and the program ended after %.2f s\n", e - s }'
