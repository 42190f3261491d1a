#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check_man_page.sh PAGE
# The page must render through groff with every warning on, and through man, without a
# word on standard error.
set -euo pipefail
page=$1
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
zcat -f "$page" | groff -ww -man -Tutf8 -z 2>"$warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>>"$warnings" >/dev/null
if [ -s "$warnings" ]; then
  cat "$warnings" >&2
  exit 1
fi
