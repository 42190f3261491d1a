#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds for Windows (scripts/build-windows.sh), then runs the 64-bit build's tests
# under Wine, in a Wine prefix of their own made once for the run. With a Linux build
# in build/, the saves of both are also compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh
if [ -x build/lib/tests/save_tones ]; then
  cmake build-win64 -DORVESSA_NATIVE_SAVE_TONES="$PWD/build/lib/tests/save_tones"
fi

work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
# A server that stays up for the whole run, and the prefix with its system processes
# (without the .NET and HTML engines, which it would offer to download). Those processes
# keep no test's output open, so CTest does not wait for them.
mkdir "$WINEPREFIX"
wineserver -p
WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot --init >/dev/null 2>&1 </dev/null
ctest --test-dir build-win64 --output-on-failure -j "$(nproc)"
