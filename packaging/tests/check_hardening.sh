#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check_hardening.sh BINARY... [-- OBJECT...]
#        check_hardening.sh --fortify-only BINARY...
# Each binary must pass Debian's hardening-check, with --fortify-only its FORTIFY check
# alone, neither asking for another machine's features: branch protection (BTI, PAC) is
# AArch64's, though hardening-check from Debian 13 on asks for it on every machine.
# Without --fortify-only, two features are not asked for either:
# - FORTIFY: it checks a call at run time only where the compiler knows the buffer's
#   size but cannot prove the call fits. Every fortifiable call here writes into a
#   buffer made at run time (memcpy, memset) or is proven to fit (readlink into an
#   array of the length it is given), so hardening-check finds "only unprotected
#   functions". The fortify_probe test shows that the flags fortify.
# - Control-flow protection, where the C library's start files lack it (as Debian 12's
#   do): a linked binary has it only if every object in it has. The objects are checked.
set -euo pipefail
elsewhere=()
if [[ $(cc -dumpmachine) != aarch64* && $(hardening-check --help 2>&1) == *--nobranchprotection* ]]; then
  elsewhere=(--nobranchprotection)
fi
if [ "${1:-}" = --fortify-only ]; then
  shift
  exec hardening-check --nopie --nostackprotector --norelro --nobindnow --nocfprotection "${elsewhere[@]}" "$@"
fi

binaries=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  binaries+=("$1")
  shift
done
shift $(($# > 0 ? 1 : 0))

cf_protection=()
start_file=$(cc -print-file-name=Scrt1.o)
if ! readelf -n "$start_file" | grep 'x86 feature: IBT, SHSTK' >/dev/null; then
  echo "$start_file has no control-flow protection: checking the objects for it"
  cf_protection=(--nocfprotection)
  for object in "$@"; do
    readelf -n "$object" | grep 'x86 feature: IBT, SHSTK' >/dev/null || { echo "no IBT, SHSTK: $object" >&2; exit 1; }
  done
fi
hardening-check --verbose "${binaries[@]}" || true
hardening-check --nofortify "${cf_protection[@]}" "${elsewhere[@]}" "${binaries[@]}"
