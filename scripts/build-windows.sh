#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then cross-builds the library quelmo_wav and the program
# Orvessa.exe for Windows with MinGW-w64: 32-bit, the deliverables, into build-win32/,
# and 64-bit, whose tests run under Wine (scripts/test-windows.sh), into build-win64/.
# Checks the 32-bit DLL's export table and imports, and packs
# dist/quelmo_wav-<version>-win32.zip and dist/Orvessa-<version>-win32.zip.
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

# The program beside its library, ready to unpack and run.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win32/CMakeCache.txt)
rm -f "dist/Orvessa-$version-win32.zip"
(cd build-win32/bin && cmake -E tar cf "../../dist/Orvessa-$version-win32.zip" --format=zip \
  Orvessa.exe quelmo_wav.dll)
ls dist/quelmo_wav-*-win32.zip "dist/Orvessa-$version-win32.zip"
