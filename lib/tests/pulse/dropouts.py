# SPDX-License-Identifier: MIT
"""Dropouts in a recorded tone, and whether they are the player's, for the tests that
record a player beside a reference client of the tests' own sounding into a sink of its
own in the same run (under Wine, lib/tests/pulse/wasapi_reference_tone.cpp).

A dropout is a run of ZERO_RUN or more zero samples between the first and the last loud
sample (above a quarter of the tone's peak) of a recording (s16le, mono, 44100 Hz), not
in a stretch the recorder lost itself (RECORDING.holes: lines "FIRST SAMPLES", as
recorder.py writes them). Dropouts within SAME_STALL of a stall's first are that stall's.

Wine's PulseAudio driver runs a client dry now and then, each client by itself: when the
machine holds its timer up, and at times just after a client starts. The reference sounds
several times as long as the tone judged, in the same run, and so tells how often Wine
does that there and then. The player is charged only with more stalls than chance gives
at that rate: with fewer than CHANCE odds of so many in its tone's length, the
reference's rate taken as (its stalls + 1) over its length. So a stall or two in a few
seconds that the reference had none of is not judged (a quiet machine's Wine ran the
reference dry just after its start in 2 of 25 runs, the player in 2 of 46); a player
that drops out again and again, on a quiet machine or under load, is still seen.
"""
import array
import math
import os
import sys

ZERO_RUN = 16
RATE = 44100
SAME_STALL = RATE * 3 // 10  # samples: a stall holds the dropouts that begin this soon after its first
CHANCE = 0.001  # odds below which the player's stalls are not Wine's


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


def loud_span(samples):
    """The first and the last sample above a quarter of the recording's peak, or None."""
    peak = max(map(abs, samples), default=0)
    loud = [i for i, s in enumerate(samples) if abs(s) > peak / 4]
    return (loud[0], loud[-1]) if loud else None


def sounded_seconds(samples):
    """How long the tone in samples sounded: from its first loud sample to its last."""
    span = loud_span(samples)
    return (span[1] - span[0]) / RATE if span else 0.0


def find(samples, holes):
    """The dropouts of the tone in samples: (first sample, length) each."""
    span = loud_span(samples)
    if not span:
        return []
    lost = [False] * len(samples)
    for first, length in holes:
        lost[first:first + length] = [True] * len(lost[first:first + length])
    found, run = [], 0
    for i in range(span[0], span[1] + 1):
        if samples[i] == 0 and not lost[i]:
            run += 1
            continue
        if run >= ZERO_RUN:
            found.append((i - run, run))
        run = 0
    return found


def stalls(found):
    """How many stalls the dropouts found make: a stall holds the dropouts that begin
    within SAME_STALL of its first, so that a tone that keeps dropping out makes a stall
    in every SAME_STALL."""
    count, began = 0, None
    for first, _ in found:
        if began is None or first - began >= SAME_STALL:
            count += 1
            began = first
    return count


def odds_of_at_least(count, expected):
    """The odds of count or more events where expected come by chance (Poisson)."""
    term, below = math.exp(-expected), 0.0
    for k in range(count):
        below += term
        term *= expected / (k + 1)
    return max(0.0, 1.0 - below)


def judge(player, reference, player_seconds, reference_seconds):
    """A fault's text if the player's dropouts (in a tone of player_seconds) make more
    stalls than chance gives at the rate of the reference's (in reference_seconds), else
    None; what was excused is printed."""
    heard, beside = stalls(player), stalls(reference)
    expected = (beside + 1) * player_seconds / max(reference_seconds, player_seconds)
    odds = odds_of_at_least(heard, expected)
    said = (f"{len(player)} dropouts in {heard} stalls in {player_seconds:.1f} s, at samples "
            f"{[first for first, _ in player]} of the recording, against the reference's {len(reference)} in "
            f"{beside} in {reference_seconds:.1f} s in the same run")
    if odds < CHANCE:
        return f"{said}: odds of {odds:.1e} at the reference's rate"
    if player or reference:
        print(f"{said}: Wine's, not judged")
    return None
