#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check_header.sh INCLUDE_DIR WORK_DIR
# Compiles a use of the installed quelmo_wav.h as C89, C99, C11 and C17 and as C++98 to
# C++20, with -pedantic -Wall -Wextra -Werror, by GCC and, where installed, Clang:
# older code bases and binding generators read headers in the oldest of these.
set -euo pipefail
include_dir=$1 work=$2
source=$(cd "$(dirname "$0")/header" && pwd)/uses_header.c
mkdir -p "$work"
compilers=(gcc:c g++:c++)
command -v clang >/dev/null && compilers+=(clang:c clang++:c++)
failed=0
for entry in "${compilers[@]}"; do
  compiler=${entry%%:*} language=${entry#*:}
  if [ "$language" = c ]; then standards=(c89 c99 c11 c17); else standards=(c++98 c++11 c++14 c++17 c++20); fi
  for standard in "${standards[@]}"; do
    if "$compiler" -x "$language" -std="$standard" -pedantic -Wall -Wextra -Werror \
        -I"$include_dir" -c "$source" -o "$work/uses_header.o"; then
      echo "ok: $compiler -std=$standard"
    else
      echo "FAILED: $compiler -std=$standard" >&2
      failed=1
    fi
  done
done
exit $failed
