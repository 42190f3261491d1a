#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: the whole suite, then the same
# suite on Debian 13 in a chroot, then the library's tests labelled "sanitize" again
# under AddressSanitizer, ThreadSanitizer and UndefinedBehaviorSanitizer, then a minute
# of fuzzing the library's exports, then the library built for Windows, its tests under
# Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests

jobs=$(nproc)
cmake --preset dev
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
bash scripts/test-debian13.sh "$jobs"

# ThreadSanitizer cannot map its shadow memory beside a fully randomised address space
# on kernels with more random mmap bits (as on Ubuntu 24.04): run it without ASLR.
for sanitizer in address thread undefined; do
  cmake --preset "$sanitizer"
  cmake --build "build-$sanitizer" -j "$jobs"
  setarch "$(uname -m)" -R ctest --test-dir "build-$sanitizer" --output-on-failure -L sanitize
done

bash scripts/fuzz.sh 60
bash scripts/test-windows.sh
