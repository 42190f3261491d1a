#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check_exports.sh LIBRARY
# Passes when the shared library defines exactly the four functions of quelmo_wav.h
# as its dynamic symbols, and nothing else.
set -euo pipefail
expected='T PlayAttSinWav
T PlaySinWav
T SaveAttSinWav
T SaveSinWav'
actual=$(nm -D --defined-only "$1" | awk '{ print $2, $3 }' | sort)
if [ "$actual" != "$expected" ]; then
  printf 'exported:\n%s\nexpected:\n%s\n' "$actual" "$expected" >&2
  exit 1
fi
