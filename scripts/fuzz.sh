#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: fuzz.sh [SECONDS]
# Builds the fuzz target over the library's exports with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs it for SECONDS (default 60),
# starting from the seed inputs in fuzz/corpus. New inputs go to build-fuzz/corpus, and
# an input that breaks the library's promises to build-fuzz/ as crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"
mkdir -p build-fuzz/corpus
build-fuzz/fuzz/fuzz_exports -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus
