#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and packs for Windows (scripts/build-windows.sh), then runs the tests under Wine,
# in a Wine prefix of their own made once for the run: all of them on the 32-bit build,
# which ships, then all but the window's on the 64-bit build. Where the kernel runs no
# 32-bit code, the 32-bit build's run under QEMU (scripts/lib/wine32-emulated.sh; forced
# with ORVESSA_WINE32=emulated), all of them too: the identity tests check fixed samples
# of the tones (242 of the program's in Identity.ProgramTones, about 7 times slower than
# without QEMU on all cores). With a Linux build in build/, the saves of both are also
# compared byte for byte with it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh
for build in build-win32 build-win64; do
  if [ -x build/lib/tests/save_tones ]; then
    cmake $build -DORVESSA_NATIVE_SAVE_TONES="$PWD/build/lib/tests/save_tones" >/dev/null
  fi
done

source scripts/lib/wine-session.sh
work=$(mktemp -d)
trap 'stop_wine_session; rm -rf "$work"' EXIT
start_wine_session "$work"
# A first test program, with its output to a file: what Wine starts on the way when a
# program first loads the sound output's DLLs starts here, not holding open the output
# of CTest's first test (whose list CTest would then wait for in vain).
"$(wine_loader 64)" build-win64/bin/test_tone_image.exe --gtest_list_tests >"$work/warm-up.txt" 2>&1 </dev/null || true

# Runs a build's tests. The tests that record Wine's sound output judge its dropouts
# against a minimal client of the tests' own that sounds beside it in the same run (Wine's
# PulseAudio driver runs every client dry when its timer is held up), and leave out what
# their recorder lost itself; no test is run again after a failure.
run_tests() {
  local build=$1
  shift
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
}

wine_loader 32 >/dev/null || { echo "the 32-bit build cannot be run here, not even under QEMU" >&2; exit 1; }
wine32_emulated && echo "the 32-bit build's tests run under QEMU" >&2
run_tests build-win32
# The window's code is the same on both: its tests, the slowest, run on the 32-bit one.
run_tests build-win64 -E '^window_wine$'
