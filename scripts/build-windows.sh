#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then cross-builds the library quelmo_wav for Windows with
# MinGW-w64: the 32-bit DLL, the deliverable, into build-win32/, and the 64-bit one,
# whose tests run under Wine (scripts/test-windows.sh), into build-win64/. Checks the
# 32-bit DLL's export table and imports, and packs dist/quelmo_wav-<version>-win32.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --windows

jobs=$(nproc)
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build build-win32 -j "$jobs"
ctest --test-dir build-win32 --output-on-failure  # the checks that need no Windows

cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)"
cmake --build build-win64 -j "$jobs"

(cd build-win32 && cpack)
mkdir -p dist
cp build-win32/quelmo_wav-*-win32.zip dist/
ls dist/quelmo_wav-*-win32.zip
