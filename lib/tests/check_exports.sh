#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check_exports.sh LIBRARY
# Passes when the shared library defines exactly the four functions of quelmo_wav.h
# as its dynamic symbols, each of version QUELMO_WAV_1, and nothing else.
set -euo pipefail
expected='A QUELMO_WAV_1
T PlayAttSinWav@@QUELMO_WAV_1
T PlaySinWav@@QUELMO_WAV_1
T SaveAttSinWav@@QUELMO_WAV_1
T SaveSinWav@@QUELMO_WAV_1'
actual=$(nm -D --defined-only "$1" | awk '{ print $2, $3 }' | sort)
if [ "$actual" != "$expected" ]; then
  printf 'exported:\n%s\nexpected:\n%s\n' "$actual" "$expected" >&2
  exit 1
fi
