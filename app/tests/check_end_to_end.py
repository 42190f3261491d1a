#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the end-to-end driver with SDL's disk audio driver and checks what was played.

The capture must hold, after any leading silence, the first loop (read back from the
WAV file the driver saved) round after round, then at once the second loop from its
first sample on, until the program closed: no gap, no stray samples. The driver must
exit cleanly, in time.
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


def matching(capture, at, loop):
    """How many samples of capture from at follow loop from its start, round after round."""
    count = 0
    while at + count < len(capture) and capture[at + count] == loop[count % len(loop)]:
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
    # Sample 0 of a sine is 0: the tone starts one before its first non-zero sample.
    start = next((i for i, s in enumerate(capture) if s != 0), None)
    if start is None:
        return f"no tone in {len(capture)} captured samples"
    start -= 1
    played_first = matching(capture, start, first)
    # The first loop may happen to agree with the second one's opening samples.
    for switch in range(start + played_first, start, -1):
        played_second = matching(capture, switch, second)
        if played_second > 1000:
            break
    else:
        return (f"after {played_first} samples of the first loop, at sample "
                f"{start + played_first}, the second loop does not follow")
    rest = len(capture) - switch - played_second
    if rest:
        return f"{rest} stray samples after {played_second} samples of the second loop"
    print(f"first loop {switch - start} samples ({(switch - start) / 44100:.3f} s), then the "
          f"second {played_second} samples ({played_second / 44100:.3f} s) until the close")
    return None


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} DRIVER")
    sys.exit(main(sys.argv[1]))
