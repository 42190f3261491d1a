#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the end-to-end driver with SDL's disk audio driver and checks what was played.

The capture must hold, after leading silence and a fade-in of at most FADE samples, the
first loop (read back from the WAV file the driver saved) round after round; then a
crossfade of at most FADE samples that never falls silent; then the second tone exactly,
from some point of its cycle (read back from its WAV file), until the program closed.
The driver must exit cleanly, in time.
Usage: check_end_to_end.py DRIVER
"""
import array
import os
import subprocess
import sys
import tempfile
import wave


def samples_of(path, raw=False):
    data = array.array("h")
    if raw:
        with open(path, "rb") as f:
            data.frombytes(f.read())
    else:
        with wave.open(path, "rb") as w:
            assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, 44100)
            data.frombytes(w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    return data


FADE = 441
AMPLITUDE = 0.4 * 32767


def find(capture, part, start=0):
    """Where part first stands in capture, at or after start; None if nowhere."""
    part = list(part)
    for at in range(start, len(capture) - len(part) + 1):
        if capture[at] == part[0] and list(capture[at:at + len(part)]) == part:
            return at
    return None


def matching(capture, at, loop, offset=0):
    """How many samples of capture from at follow loop from its sample offset on."""
    count = 0
    while at + count < len(capture) and capture[at + count] == loop[(offset + count) % len(loop)]:
        count += 1
    return count


def main(driver):
    with tempfile.TemporaryDirectory() as work:
        capture_path = os.path.join(work, "capture.raw")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=capture_path)
        subprocess.run([driver, work], env=env, check=True, timeout=60)
        first = samples_of(os.path.join(work, "first.wav"))
        second = samples_of(os.path.join(work, "second.wav"))
        capture = samples_of(capture_path, raw=True)

    if (len(first), len(second)) != (44100, 132207):
        return f"unexpected loop lengths {len(first)}, {len(second)}"
    at = find(capture, first[2 * FADE:2 * FADE + 64])
    if at is None:
        return f"no first tone in {len(capture)} captured samples"
    start = at - 2 * FADE
    if any(capture[:start]):
        return "sound before the first tone"
    if start + FADE + matching(capture, start + FADE, first, FADE) < at:
        return "the first tone's fade-in is longer than a fade"
    first_end = start + FADE + matching(capture, start + FADE, first, FADE)

    # The second tone, from wherever in its cycle it was started, after the crossfade.
    after = first_end + FADE + 8
    where = find(second, capture[after:after + 64])
    if where is None:
        return f"at sample {after}, {after - first_end} after the first tone, no second tone"
    offset = where - after
    second_start = after
    while second_start > first_end and capture[second_start - 1] == second[second_start - 1 + offset]:
        second_start -= 1
    if second_start - first_end > FADE:
        return f"the crossfade takes {second_start - first_end} samples"
    quiet = [i for i in range(first_end - 64, second_start + 64, 16)
             if max(abs(s) for s in capture[i:i + 32]) < AMPLITUDE / 2]
    if quiet:
        return f"the crossfade falls quiet at sample {quiet[0]}"
    played_second = matching(capture, second_start, second, second_start + offset)
    rest = len(capture) - second_start - played_second
    if rest:
        return f"{rest} stray samples after {played_second} samples of the second tone"
    print(f"first loop {first_end - start} samples ({(first_end - start) / 44100:.3f} s), a "
          f"crossfade of {second_start - first_end}, then the second tone from its sample "
          f"{second_start + offset}, {played_second} samples ({played_second / 44100:.3f} s) "
          f"until the close")
    return None


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} DRIVER")
    sys.exit(main(sys.argv[1]))
