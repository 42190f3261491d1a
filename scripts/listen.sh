#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The listening report: installs what is missing, builds the library (Release), starts
# a private sound server, plays the listening scenarios through the library while
# recording the server's null sink, and prints per scenario the click measure, dropouts,
# call-to-sound latency, pitch and level errors.
# Usage: listen.sh [--server pulseaudio|pipewire] [--load] [SCENARIO]
#   --server: PulseAudio's own server (the default), or PipeWire with its pulse server;
#   --load keeps every core busy at nice 10 meanwhile;
# with LISTEN_KEEP=DIR the recording and the calls are kept in DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
options=()
while :; do
  case "${1:-}" in
    --server) options+=(--server "$2"); shift 2 ;;
    --load) options+=(--load); shift ;;
    *) break ;;
  esac
done

bash scripts/install-deps.sh --tests >&2
cmake -S . -B build-listen -DCMAKE_BUILD_TYPE=Release -DORVESSA_BUILD_APP=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build build-listen -j "$(nproc)" --target listen_driver >/dev/null
exec bash lib/tests/pulse/pulse_listen.sh "${options[@]}" build-listen/lib/tests/pulse/listen_driver \
  --only "${1:-}" ${LISTEN_KEEP:+--keep "$LISTEN_KEEP"}
