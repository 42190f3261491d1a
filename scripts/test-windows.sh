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
# The prefix, without the .NET and HTML engines, which it would offer to download. The
# session that makes it lacks some of the system's services (the sound output's COM
# objects do not start in it), so it is ended, and a new one booted on a server that
# stays up for the whole run. Its system processes keep no test's output open, so CTest
# does not wait for them.
WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot --init >/dev/null 2>&1 </dev/null
wineserver --wait
wineserver -p
wine wineboot >/dev/null 2>&1 </dev/null
# A test that crashes fails at once, rather than wait under Wine's debugger.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
# A first test program, with its output to a file: what Wine starts on the way when a
# program first loads the sound output's DLLs starts here, not holding open the output
# of CTest's first test (whose list CTest would then wait for in vain).
wine build-win64/bin/test_tone_image.exe --gtest_list_tests >"$work/warm-up.txt" 2>&1 </dev/null || true
ctest --test-dir build-win64 --output-on-failure -j "$(nproc)"
