#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Wine sound tests' judge, on made recordings: the player may drop out no more often
than chance gives at the reference's rate in the same run, a stretch the recorder lost
is no one's, and the tone is measured on what the excused dropouts left whole."""
import array
import math
import os
import sys
import tempfile

import measure_tone
import table_cases

RATE = 44100
AT = RATE * 8 // 5  # where the player's tone (3 s) drops out: 1.6 s into it, and
APART = RATE * 2 // 5  # 0.4 s apart after that, where it drops out again
LEADING = 4410  # silence before the tone in a recording
INSERTED = 441  # Wine fills a run dry with silence and plays on from where it was


def tone(freq, seconds, gaps=()):
    """A steady tone at 0.4 of full scale, each gap (first, samples) silence inserted."""
    samples = [round(0.4 * 32767 * math.sin(2 * math.pi * freq * k / RATE)) for k in range(int(seconds * RATE))]
    for first, length in sorted(gaps, reverse=True):
        samples[first:first] = [0] * length
    return array.array("h", [0] * LEADING + samples + [0] * LEADING)


def write(path, samples, holes=()):
    with open(path, "wb") as f:
        samples.tofile(f)
    with open(path + ".holes", "w") as f:
        f.writelines(f"{first} {length}\n" for first, length in holes)


def stalls_at(count):
    """Silences for count stalls of the player's, AT and APART."""
    return [(AT + k * APART, INSERTED) for k in range(count)]


# name, the player's inserted silences, the recorder's holes in its recording, the
# reference's inserted silences, and whether the tone passes
CASES = [
    ("a clean tone", [], [], [], True),
    ("a stall the reference did not have: by chance", stalls_at(1), [], [], True),
    ("two stalls the reference did not have: by chance", stalls_at(2), [], [], True),
    ("three stalls the reference did not have: the player's", stalls_at(3), [], [], False),
    ("three stalls beside one of the reference's: by chance", stalls_at(3), [], [(2 * RATE, INSERTED)], True),
    ("four stalls beside one of the reference's: the player's", stalls_at(4), [], [(2 * RATE, INSERTED)], False),
    ("four dropouts of one stall: by chance", [(AT + k * RATE // 20, INSERTED) for k in range(4)], [], [], True),
    ("a dropout every 50 ms, beside one of the reference's: the player's",
     [(k * RATE // 20, INSERTED) for k in range(1, 60)], [], [(2 * RATE, INSERTED)], False),
    ("silence the recorder lost itself: no one's", stalls_at(3),
     [(LEADING + at + k * INSERTED, INSERTED) for k, (at, _) in enumerate(stalls_at(3))], [], True),
    ("fewer zeros than a dropout", [(AT, 8)], [], [], True),
]


def main():
    with tempfile.TemporaryDirectory() as work:
        player, reference = os.path.join(work, "capture.raw"), os.path.join(work, "reference.raw")

        def check(name, gaps, holes, reference_gaps, passes):
            # The player's recording runs on, silent, as long as the reference sounds.
            reference_samples = tone(1000.0, 20.0, reference_gaps)
            player_samples = tone(440.0, 3.0, gaps)
            player_samples.extend([0] * (len(reference_samples) - len(player_samples)))
            write(player, player_samples, holes)
            write(reference, reference_samples)
            fault = measure_tone.main(player, reference)
            return None if (fault is None) == passes else fault or "passed"

        return table_cases.run(CASES, check)


if __name__ == "__main__":
    sys.exit(main())
