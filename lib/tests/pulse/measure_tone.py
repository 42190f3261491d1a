#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures a 440 Hz tone at 0.4 of full scale in a raw recording (s16le, mono, 44100 Hz).

The tonal part runs from the first to the last sample above a quarter of the expected
peak; a tenth of a second is left off at each end so that the start and the stop do not
count. Its frequency is the number of whole cycles between the first and the last rising
zero crossing (each placed by linear interpolation) over the time between them.

Where the recorder lists stretches it lost itself (RECORDING.holes, lines "FIRST
SAMPLES", as recorder.py and reference_client write it), those are not the player's: the
part of the recording between them that holds the most of the tone is measured, and what
was left out is said.

With --reference REFERENCE.raw, the recording of a reference client that sounded into a
sink of its own in the same run: the recording may drop out no more often than chance
gives at the reference's rate (dropouts.py), and its dropouts are left out of the
measure as the recorder's holes are.
"""
import argparse
import sys

import dropouts

RATE = 44100
FULL_SCALE = 32768
EXPECTED_FREQ = 440.0
EXPECTED_PEAK = 0.4 * 32767 / FULL_SCALE
FREQ_TOLERANCE = 0.1
PEAK_TOLERANCE = 0.005
MIN_TONE_SECONDS = 1.0
EDGE = RATE // 10


def rising_crossings(samples):
    """Positions (in samples, interpolated) where the signal passes zero going up."""
    crossings = []
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if a < 0 <= b:
            crossings.append(i - 1 + a / (a - b))
    return crossings


def loud_samples(samples):
    """The positions of the samples above a quarter of the expected peak."""
    return [i for i, s in enumerate(samples) if abs(s) > EXPECTED_PEAK * FULL_SCALE / 4]


def longest_whole_part(samples, holes, what):
    """Of the parts of samples that hold none of the holes (first, length), the one that
    holds the longest stretch of the tone (the recording runs on, silent, after it)."""
    if not holes:
        return samples
    loud = loud_samples(samples)
    tone_first, tone_end = (loud[0], loud[-1] + 1) if loud else (0, len(samples))
    parts, begin = [], 0
    for first, length in sorted(holes):
        parts.append((begin, first))
        begin = max(begin, first + length)
    parts.append((begin, len(samples)))
    begin, end = max(parts, key=lambda part: min(part[1], tone_end) - max(part[0], tone_first))
    lost = sum(length for _, length in holes)
    print(f"{what} {lost} samples in {len(holes)} stretches: not judged; "
          f"measured on samples {begin} to {end}")
    return samples[begin:end]


def main(path, reference=None):
    samples, holes = dropouts.read(path)
    what = "the recorder lost"
    if reference:
        found = dropouts.find(samples, holes)
        reference_samples, reference_holes = dropouts.read(reference)
        fault = dropouts.judge(found, dropouts.find(reference_samples, reference_holes),
                               dropouts.sounded_seconds(samples), dropouts.sounded_seconds(reference_samples))
        if fault:
            return fault
        holes += found
        what = "the recorder lost, or Wine's dropouts took,"
    samples = longest_whole_part(samples, holes, what)

    loud = loud_samples(samples)
    if not loud:
        return f"no tone in {len(samples)} recorded samples"
    tone = samples[loud[0] + EDGE:loud[-1] - EDGE]
    seconds = len(tone) / RATE
    if seconds < MIN_TONE_SECONDS:
        return f"tone too short to measure: {seconds:.3f} s"

    crossings = rising_crossings(tone)
    freq = (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])
    peak = max(max(tone), -min(tone)) / FULL_SCALE
    report = (f"measured {freq:.4f} Hz (expected {EXPECTED_FREQ} +-{FREQ_TOLERANCE}), "
              f"peak {peak:.5f} (expected {EXPECTED_PEAK:.5f} +-{PEAK_TOLERANCE}) "
              f"over {seconds:.3f} s")
    if abs(freq - EXPECTED_FREQ) > FREQ_TOLERANCE or abs(peak - EXPECTED_PEAK) > PEAK_TOLERANCE:
        return "tone out of tolerance: " + report
    print(report)
    return None


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Measures a recorded 440 Hz tone.")
    parser.add_argument("recording", metavar="RECORDING.raw")
    parser.add_argument("--reference", metavar="REFERENCE.raw")
    arguments = parser.parse_args()
    sys.exit(main(arguments.recording, arguments.reference))
