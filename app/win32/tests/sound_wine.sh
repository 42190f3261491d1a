#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: sound_wine.sh PROBE_DIRECTORY REFERENCE FILE_OR_ZIP...
# Puts the program's files together in a directory of their own: each zip unpacked (its
# Orvessa.exe and quelmo_wav.dll, wherever in it they are), each other file copied. Then
# runs test_sound_wine.py on them with a private PulseAudio server for Wine's sound output,
# with a second null sink, "reference", for REFERENCE (wasapi_reference.exe) to sound into
# beside the program.
set -euo pipefail
here=$(dirname "$0")
probe=$1
reference=$2
shift 2
source "$here/../../../lib/tests/pulse/pulse_server.sh"
work=$(mktemp -d)
trap 'stop_pulse_server; rm -rf "$work"' EXIT
mkdir "$work/unpacked" "$work/program"
for source in "$@"; do
  [ -f "$source" ] || { echo "missing: $source (packed by scripts/build-windows.sh)" >&2; exit 1; }
  case "$source" in
    *.zip)
      zip=$(realpath "$source")
      (cd "$work/unpacked" && cmake -E tar xf "$zip")
      ;;
    *) cp "$source" "$work/program/" ;;
  esac
done
find "$work/unpacked" \( -name Orvessa.exe -o -name quelmo_wav.dll \) -exec cp {} "$work/program/" \;
start_pulse_server "$work" || { echo "the PulseAudio server did not come up" >&2; exit 1; }
add_reference_sink || { echo "no reference sink" >&2; exit 1; }
python3 "$here/test_sound_wine.py" "$work/program" "$probe" "$reference"
