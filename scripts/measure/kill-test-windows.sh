#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: kill-test-windows.sh [-b BUILD] [-n RUNS]
# The kill test of the Windows build, under Wine (scripts/measure/kill_test.py): each run starts
# save_loop.exe, which saves a 3 s tone over and over to the same file, kills it with
# SIGKILL at a random moment within its first three saves after the first, and looks at
# the folder: the temporary files the killed save left (partial ones: shorter than the
# file), and whether the file is intact. At the end one more save, by a new process,
# must leave no temporary file behind. BUILD defaults to build-win32 (the 32-bit build that ships,
# made by scripts/build-windows.sh if missing), or build-win64 where this machine cannot
# run 32-bit programs; RUNS to 100.
set -euo pipefail
cd "$(dirname "$0")/../.."

source scripts/lib/wine-session.sh
build=
runs=100
while getopts b:n: option; do
  case $option in
    b) build=$OPTARG ;;
    n) runs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
[ -n "$build" ] || build=build-win$(heard_windows_bits)
bits=32
[[ $build == *64* ]] && bits=64
wine=$(wine_loader $bits) || { echo "this machine runs no $bits-bit Windows programs" >&2; exit 1; }
[ -e "$build/bin/save_loop.exe" ] || bash scripts/build-windows.sh

work=$(mktemp -d)
trap 'stop_wine_session; rm -rf "$work"' EXIT
start_wine_session "$work"
export WINEDLLOVERRIDES="winepulse.drv,winealsa.drv,wineoss.drv=d"  # saves only: no sound output
mkdir "$work/folder"

python3 scripts/measure/kill_test.py --prefix Z: "$runs" "$work/folder" "Wine" "$wine" "$build/bin/save_loop.exe"
