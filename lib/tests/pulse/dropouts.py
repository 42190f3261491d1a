# SPDX-License-Identifier: MIT
"""Dropouts in a recorded tone, and how many of them are the player's, for the tests that
record a player beside a reference client of the tests' own sounding into a sink of its
own in the same run (under Wine, lib/tests/pulse/wasapi_reference_tone.cpp).

A dropout is a run of ZERO_RUN or more zero samples between the first and the last loud
sample (above a quarter of the tone's peak) of a recording (s16le, mono, 44100 Hz), not
in a stretch the recorder lost itself (RECORDING.holes: lines "FIRST SAMPLES", as
recorder.py writes them). Wine's PulseAudio driver runs every client dry alike when the
machine holds its timer up, so the player is charged only with the dropouts it had
beyond the reference's. They come by chance, a few at once: dropouts within
SAME_STALL of each other count as one, and the reference sounds several times as long
as the tone judged, so that it does not go without one by chance where the tone had one.
A fault of the player's that drops out at every start or change, or on a quiet machine,
is still seen.
"""
import array
import os
import sys

ZERO_RUN = 16
SAME_STALL = 44100 * 3 // 10  # samples: dropouts closer than this are one stall's


def read(path):
    """The samples of a raw recording, and the stretches its recorder lost, sorted."""
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder == "big":
        samples.byteswap()
    holes = []
    if os.path.exists(path + ".holes"):
        with open(path + ".holes") as f:
            holes = sorted(tuple(map(int, line.split())) for line in f if line.strip())
    return samples, holes


def find(samples, holes):
    """The dropouts of the tone in samples: (first sample, length) each."""
    peak = max(map(abs, samples), default=0)
    loud = [i for i, s in enumerate(samples) if abs(s) > peak / 4]
    if not loud:
        return []
    lost = [False] * len(samples)
    for first, length in holes:
        lost[first:first + length] = [True] * len(lost[first:first + length])
    found, run = [], 0
    for i in range(loud[0], loud[-1] + 1):
        if samples[i] == 0 and not lost[i]:
            run += 1
            continue
        if run >= ZERO_RUN:
            found.append((i - run, run))
        run = 0
    return found


def stalls(found):
    """How many stalls the dropouts found make: those within SAME_STALL count as one."""
    count, last = 0, None
    for first, length in found:
        if last is None or first - last >= SAME_STALL:
            count += 1
        last = first + length
    return count


def judge(player, reference):
    """A fault's text if the player dropped out in more stalls than the reference, else
    None; what was excused is printed."""
    heard, beside = stalls(player), stalls(reference)
    if heard > beside:
        return (f"{len(player)} dropouts in {heard} stalls, at samples {[first for first, _ in player]} of the "
                f"recording, against the reference's {len(reference)} in {beside} in the same run")
    if player or reference:
        print(f"{len(player)} dropouts in {heard} stalls, the reference {len(reference)} in {beside} "
              f"in the same run: Wine's, not judged")
    return None
