#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The listening report: installs what is missing, builds the library (Release), starts
# a private PulseAudio server, plays the listening scenarios through the library while
# recording the server's null sink, and prints per scenario the click measure, dropouts,
# call-to-sound latency, pitch and level errors.
# Usage: listen.sh [--windows] [--load] [SCENARIO]   --load keeps every core busy at nice 10
# meanwhile; with LISTEN_KEEP=DIR the recording and the calls are kept in DIR.
# --windows plays the same scenarios through the Windows build under Wine, over Wine's
# PulseAudio driver, with a yardstick beside them ("reference hold": the held note
# through a minimal client of the test's own, queued as deep as the library's output).
# It uses the 32-bit build, which ships, where this machine runs 32-bit code; the 64-bit
# build otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
windows=
if [ "${1:-}" = --windows ]; then windows=1; shift; fi
load=()
if [ "${1:-}" = --load ]; then load=(--load); shift; fi

if [ -n "$windows" ]; then
  bash scripts/install-deps.sh --windows >&2
  source scripts/wine-session.sh
  if loader=$(wine_loader 32); then
    build=build-win32 toolchain=i686
  else
    loader=$(wine_loader 64)
    build=build-win64 toolchain=x86_64
    echo "this machine runs no 32-bit code: the 64-bit build is heard" >&2
  fi
  cmake -S . -B $build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-$toolchain.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
  cmake --build $build -j "$(nproc)" --target listen_driver >/dev/null
  work=$(mktemp -d)
  trap 'stop_wine_session; rm -rf "$work"' EXIT
  start_wine_session "$work"
  echo "$($loader --version), $build"
  bash lib/tests/pulse/pulse_listen.sh $build/bin/listen_driver.exe "${load[@]}" \
    --only "${1:-}" ${LISTEN_KEEP:+--keep "$LISTEN_KEEP"} --emulator "$loader"
  exit
fi

bash scripts/install-deps.sh --tests >&2
cmake -S . -B build-listen -DCMAKE_BUILD_TYPE=Release -DORVESSA_BUILD_APP=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build build-listen -j "$(nproc)" --target listen_driver >/dev/null
exec bash lib/tests/pulse/pulse_listen.sh build-listen/lib/tests/pulse/listen_driver "${load[@]}" \
  --only "${1:-}" ${LISTEN_KEEP:+--keep "$LISTEN_KEEP"}
