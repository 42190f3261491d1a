#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Wine sound tests' judge, on made recordings: the player may drop out no more often
than the reference did in the same run, a stretch the recorder lost is no one's, and the
tone is measured on what the excused dropouts left whole."""
import array
import math
import os
import sys
import tempfile

import measure_tone

RATE = 44100
AT = RATE  # where the player's recording drops out: a second into its 3 s tone
INSERTED = 441  # Wine fills a run dry with silence and plays on from where it was


def tone(freq, seconds, gaps=()):
    """A steady tone at 0.4 of full scale, each gap (first, samples) silence inserted."""
    samples = [round(0.4 * 32767 * math.sin(2 * math.pi * freq * k / RATE)) for k in range(int(seconds * RATE))]
    for first, length in sorted(gaps, reverse=True):
        samples[first:first] = [0] * length
    return array.array("h", [0] * 4410 + samples + [0] * 4410)


def write(path, samples, holes=()):
    with open(path, "wb") as f:
        samples.tofile(f)
    with open(path + ".holes", "w") as f:
        f.writelines(f"{first} {length}\n" for first, length in holes)


# name, the player's inserted silences, the recorder's holes in its recording, the
# reference's inserted silences, and whether the tone passes
CASES = [
    ("a clean tone", [], [], [], True),
    ("a dropout the reference did not have: the player's", [(AT, INSERTED)], [], [], False),
    ("a dropout beside one of the reference's: Wine's", [(AT, INSERTED)], [], [(2 * RATE, INSERTED)], True),
    ("two stalls beside one of the reference's", [(AT, INSERTED), (2 * RATE, INSERTED)], [],
     [(RATE, INSERTED)], False),
    ("two dropouts of one stall beside one of the reference's", [(AT, INSERTED), (AT + RATE // 20, INSERTED)], [],
     [(RATE, INSERTED)], True),
    ("silence the recorder lost itself: no one's", [(AT, INSERTED)], [(4410 + AT, INSERTED)], [], True),
    ("fewer zeros than a dropout", [(AT, 8)], [], [], True),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        player, reference = os.path.join(work, "capture.raw"), os.path.join(work, "reference.raw")
        for name, gaps, holes, reference_gaps, passes in CASES:
            write(player, tone(440.0, 3.0, gaps), holes)
            write(reference, tone(1000.0, 20.0, reference_gaps))
            fault = measure_tone.main(player, reference)
            if (fault is None) != passes:
                failures += 1
                print(f"FAIL {name}: {fault or 'passed'}")
    print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
