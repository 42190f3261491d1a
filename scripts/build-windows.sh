#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then cross-builds the library quelmo_wav and the program
# Orvessa.exe for Windows with MinGW-w64: 32-bit, which ships, into build-win32/, and
# 64-bit into build-win64/, each with the Wine loader that runs its tests under Wine
# (scripts/test-windows.sh) as its emulator. Packs into dist/ Orvessa-<version>-win32.zip
# (the program and its library), quelmo_wav-<version>-win32.zip and
# quelmo_wav-<version>-win64.zip, then checks the 32-bit DLL's export table and
# imports, and what the zips hold.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --windows
source scripts/lib/wine-session.sh

jobs=$(nproc)
mkdir -p dist
for bits in 32 64; do
  # Without a loader that runs here (where the kernel runs no 32-bit code, the 32-bit one
  # runs under QEMU: scripts/lib/wine32-emulated.sh), the build registers none of its tests
  # that need Windows.
  loader=$(wine_loader $bits) || loader=
  cmake --preset win$bits -DCMAKE_CROSSCOMPILING_EMULATOR="$loader"
  cmake --build build-win$bits -j "$jobs"
  (cd build-win$bits && cpack)
  cp build-win$bits/quelmo_wav-*-win$bits.zip dist/
done
cmake --build build-win32 --target orvessa_zip
cp build-win32/Orvessa-*-win32.zip dist/
# The checks that need no Windows: the export table and imports, what the zips hold.
# CTest lists the tests of every test program under Wine first: in a prefix of its own,
# not the user's.
listing=$(mktemp -d)
trap '(export WINEPREFIX=$listing/wine; wineserver -k && wineserver -w) 2>/dev/null || true; rm -rf "$listing"' EXIT
WINEPREFIX=$listing/wine WINEDEBUG=-all ctest --test-dir build-win32 --output-on-failure \
  -R '^(exported_symbols|zips_complete)$'
ls dist/*-win32.zip dist/*-win64.zip
