#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The listening tests' judge, on a made recording: a dropout is the player's unless the
reference dropped out at the same moment, or Wine's server was saving its registry then
(and the player's node missed no cycle then), and what the recorder lost itself is judged
by no one; and the recording's clock, which sets each sample against the calls."""
import math
import sys

import numpy as np

import table_cases
from listen import RATE, Judge, SinkClock, agreeing, measure

GAP = (RATE, RATE + 100)  # 100 samples of silence, a second into the tone
GAP_TIME = (GAP[0] / RATE, GAP[1] / RATE)
CALLS = [(0.0, "start", 440.0, 0.4), (3.0, "stop", 0.0, 0.0)]
HEARD = -90  # dBFS: the gap's click (-65) against the clean tone's floor (-101)

# name, reference's gaps (s), player's missed cycles (s), recorder's holes (first, samples),
# moments Wine's server ended a save of its registry (s), and what is expected: dropouts
# charged, shared, unjudged s, whether the click is heard
CASES = [
    ("heard only in the player's recording: the player's", [], [], [], [], 1, 0, 0.0, True),
    ("heard in both at the same moment: the machine's", [(GAP_TIME[0] + 0.01, GAP_TIME[1] + 0.01)], [], [], [],
     0, 1, 0.0, False),
    ("in both, but the player's node missed that cycle: the player's", [GAP_TIME], [GAP_TIME[0]], [], [],
     1, 0, 0.0, True),
    ("in both, the player's node missed a cycle long before: the machine's", [GAP_TIME], [0.2], [], [],
     0, 1, 0.0, False),
    ("the reference dropped out at another moment: the player's", [(2.0, 2.01)], [], [], [], 1, 0, 0.0, True),
    ("the recorder lost those samples itself: no one's", [], [], [(GAP[0], GAP[1] - GAP[0])], [],
     0, 0, 100 / RATE, False),
    ("as Wine's server ended a save of its registry: the machine's", [], [], [], [GAP_TIME[1] + 0.02],
     0, 1, 0.0, False),
    ("a second after such a save: the player's", [], [], [], [GAP_TIME[0] - 1.0], 1, 0, 0.0, True),
]


def main():
    n = np.arange(int(3.2 * RATE))
    x = np.round(0.4 * 32767 * np.sin(2 * math.pi * 440 * n / RATE))
    x *= np.clip((3 * RATE - n) / (RATE / 50), 0, 1) ** 2  # the stop: a 20 ms fade
    x[GAP[0]:GAP[1]] = 0

    def check(name, reference, missed, holes, saves, dropouts, shared, unjudged, click):
        r = measure("held", CALLS, x, SinkClock.fixed(0.0), None, opens=False, judge=Judge(holes, reference, missed, saves))
        got = (r["dropouts"], r["shared"], round(r["unjudged"], 6), r["click"] >= HEARD)
        want = (dropouts, shared, round(unjudged, 6), click)
        return None if got == want else f"dropouts, shared, unjudged s, click heard = {got}, expected {want}"

    judged = table_cases.run(CASES, check)
    clocked = table_cases.run(CLOCK_CASES, check_clock)
    return table_cases.run(REPORT_CASES, check_reports) or clocked or judged


# The recording's clock, told by reports at 2 and 12 s that its sink plays 200 ppm fast
# (sample 0 told 2 ms sooner at 12 s): name, moment (s), the sample played then.
DRIFTING = SinkClock([(12.0, 0.998), (2.0, 1.0)])
CLOCK_CASES = [
    ("before the first report: as it tells", 1.5, (1.5 - 1.0) * RATE),
    ("between the reports: on the line through both", 7.0, (7.0 - 0.999) * RATE),
    ("after the last report: as it tells", 14.0, (14.0 - 0.998) * RATE),
]


def check_clock(name, moment, sample):
    index = DRIFTING.index(moment)
    if abs(index - sample) > 0.01:
        return f"sample {index:.3f} played at {moment} s, expected {sample:.3f}"
    if abs(DRIFTING.time(index) - moment) > 1e-6:
        return f"sample {index:.3f} played at {DRIFTING.time(index):.6f} s, back from {moment} s"
    return None


# Timing reports every 1.5 s of a sink that plays 200 ppm fast, some told a block off:
# name, the reports told 10 ms late, those expected left out.
REPORT_CASES = [
    ("all steady: all kept", [], []),
    ("one a block off: left out", [5], [5]),
    ("the first a block off: left out", [0], [0]),
    ("two apart a block off: both left out", [3, 7], [3, 7]),
]


def check_reports(name, late, left_out):
    reports = [(1.5 * k, 1.0 - 0.0003 * k + (0.010 if k in late else 0.0)) for k in range(12)]
    kept = agreeing(reports)
    expected = [report for k, report in enumerate(reports) if k not in left_out]
    return None if kept == expected else f"kept {[reports.index(r) for r in kept]}"


if __name__ == "__main__":
    sys.exit(main())
