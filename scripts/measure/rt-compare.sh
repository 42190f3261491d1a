#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library's real-time path beside a minimal real-time-safe client, on a busy machine:
# builds the library (Release), and through each sound server, with four times as many
# CPU hogs as cores at nice 0 (stress-ng), plays a minute of pitch changes every 20 ms and
# a minute's hold, while the reference client sounds a steady tone of its own beside it
# (through PipeWire a stream in the graph asking for the same cycle). It prints the
# dropouts heard in each recording, and per node the cycles the server says it missed
# (PipeWire's "client too slow", PulseAudio's "Implicit underrun" per stream): figures to
# compare, not limits.
# Usage: rt-compare.sh [--hogs N] [SERVER...]   (pulseaudio, pipewire: both unless named)
set -euo pipefail
cd "$(dirname "$0")/../.."
hogs=$((4 * $(nproc)))
if [ "${1:-}" = --hogs ]; then hogs=$2; shift 2; fi
servers=(pipewire pulseaudio)
[ $# -eq 0 ] || servers=("$@")

bash scripts/install-deps.sh --tests >&2
source scripts/measure/build.sh
build_measurement_targets listen_driver reference_client
for server in "${servers[@]}"; do
  echo "== $server, $(git log -1 --format='%h %s' | cut -c1-60)"
  bash lib/tests/pulse/pulse_listen.sh --server "$server" --load "$hogs" --underruns \
    --reference build-listen/lib/tests/pulse/reference_client build-listen/lib/tests/pulse/listen_driver \
    --only "changes and hold" --compare
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
done
