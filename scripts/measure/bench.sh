#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the benchmarks (Release, in build-bench) and runs them;
# arguments go to the benchmark program (e.g. --benchmark_filter=steady).
# With QUELMO_FULL_SWEEP=1 it then checks every tone the program can make, the fast fill
# against the exact samples, on all cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh --tests

jobs=$(nproc)
cmake --preset bench
cmake --build build-bench -j "$jobs" --target bench_tones
build-bench/bench/bench_tones "$@"

if [ -n "${QUELMO_FULL_SWEEP:-}" ]; then
  cmake --build build-bench -j "$jobs" --target test_identity
  build-bench/lib/tests/test_identity --gtest_filter=Identity.ProgramTones
fi
