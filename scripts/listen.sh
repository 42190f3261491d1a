#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The listening report: installs what is missing, builds the library (Release), starts
# a private PulseAudio server, plays the listening scenarios through the library while
# recording the server's null sink, and prints per scenario the click measure, dropouts,
# call-to-sound latency, pitch and level errors.
# Usage: listen.sh [--load] [SCENARIO]   --load keeps every core busy at nice 10 meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
load=
if [ "${1:-}" = --load ]; then load=1; shift; fi
only=${1:-}

bash scripts/install-deps.sh --tests >&2
cmake -S . -B build-listen -DCMAKE_BUILD_TYPE=Release -DORVESSA_BUILD_APP=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build build-listen -j "$(nproc)" --target listen_driver >/dev/null

source lib/tests/pulse/pulse_server.sh
work=$(mktemp -d)
load_pids=()
cleanup() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_pulse_server
  rm -rf "$work"
}
trap cleanup EXIT
start_pulse_server "$work" || { cat "$work/server.log" >&2; exit 1; }

if [ -n "$load" ]; then
  for _ in $(seq "$(nproc)"); do
    nice -n 10 bash -c 'while :; do :; done' &
    load_pids+=($!)
  done
  echo "load: $(nproc) busy loops at nice 10"
fi
SDL_AUDIODRIVER=pulseaudio /usr/bin/python3 lib/tests/pulse/listen.py build-listen/lib/tests/pulse/listen_driver --only "$only" ${LISTEN_KEEP:+--keep "$LISTEN_KEEP"}
