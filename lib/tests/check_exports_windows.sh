#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check_exports_windows.sh OBJDUMP DLL CALLER
# Passes when the DLL's export table holds exactly SaveAttSinWav, PlayAttSinWav,
# SaveSinWav and PlaySinWav at ordinals 1 to 4, undecorated; when the DLL imports
# nothing but system DLLs; and when CALLER, a program linked with the import library,
# imports the plain names from the DLL.
set -euo pipefail
objdump=$1
dll=$2
caller=$3
fail() {
  printf '%s: %s\n' "$dll" "$*" >&2
  exit 1
}

# The export table's name list: "[index] name" lines, the ordinal being index + base.
exports=$("$objdump" -p "$dll" | awk '
  /^Export Address Table -- Ordinal Base/ { base = $NF }
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^\t\[/ { gsub(/[][]/, ""); print $1 + base, $2; next }
  names { names = 0 }' | sort -n)
expected='1 SaveAttSinWav
2 PlayAttSinWav
3 SaveSinWav
4 PlaySinWav'
[ "$exports" = "$expected" ] || fail "$(printf 'exports by ordinal:\n%s\nexpected:\n%s' "$exports" "$expected")"

# Only DLLs that every Windows has.
system_dlls='^(kernel32|msvcrt|winmm|ole32|avrt|user32|advapi32|ntdll)\.dll$'
imports=$("$objdump" -p "$dll" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
[ -n "$imports" ] || fail "no import table"
others=$(grep -Ev "$system_dlls" <<<"$imports" || true)
[ -z "$others" ] || fail "needs DLLs that are not the system's: $others"

# A caller compiled with the header binds the plain names, whatever the convention.
caller_imports=$("$objdump" -p "$caller" | awk '
  /DLL Name:/ { in_dll = tolower($3) == "quelmo_wav.dll"; next }
  in_dll && NF == 3 && $2 ~ /^[0-9]+$/ { print $3 }' | sort)
[ "$caller_imports" = "$(printf 'SaveAttSinWav\nSaveSinWav')" ] ||
  fail "$caller imports from quelmo_wav.dll: ${caller_imports:-nothing}"
