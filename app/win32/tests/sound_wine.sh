#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: sound_wine.sh PROGRAM_DIRECTORY PROBE_DIRECTORY
# Runs test_sound_wine.py with a private PulseAudio server for Wine's sound output.
set -euo pipefail
here=$(dirname "$0")
source "$here/../../../lib/tests/pulse/pulse_server.sh"
work=$(mktemp -d)
trap 'stop_pulse_server; rm -rf "$work"' EXIT
start_pulse_server "$work" || { echo "the PulseAudio server did not come up" >&2; exit 1; }
python3 "$here/test_sound_wine.py" "$1" "$2"
