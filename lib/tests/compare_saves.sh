#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: compare_saves.sh NATIVE_SAVE_TONES EMULATOR WINDOWS_SAVE_TONES
# Has the Linux build's save_tones and the Windows build's (run by EMULATOR, Wine) save
# the same tones, and passes when every file is the same byte for byte and reads back
# with Python's wave module as 16-bit mono PCM at 44100 Hz.
set -euo pipefail
native=$1
emulator=$2
windows=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"
"$native" "$work/linux"
(cd "$work" && "$emulator" "$windows" windows)

status=0
for file in "$work"/linux/*.wav; do
  name=$(basename "$file")
  if ! cmp "$file" "$work/windows/$name"; then
    echo "FAIL: $name differs" >&2
    status=1
  fi
done
[ "$(ls "$work/linux")" = "$(ls "$work/windows")" ] || { echo "FAIL: other files saved" >&2; status=1; }

python3 - "$work"/windows/*.wav <<'PY' || status=1
import sys, wave
for path in sys.argv[1:]:
    with wave.open(path) as w:
        p = w.getparams()
        assert (p.nchannels, p.sampwidth, p.framerate, p.comptype) == (1, 2, 44100, "NONE"), (path, p)
        assert len(w.readframes(p.nframes)) == 2 * p.nframes, path
PY
echo "$(ls "$work/windows" | wc -l) files the same on Linux and Windows"
exit $status
