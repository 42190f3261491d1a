#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Holds one tone through a sound server for a long time and watches every second of it.

Usage: soak.py SECONDS PLAYER...

PULSE_SERVER must name a server whose sink "capture" is a null sink. PLAYER (a command
and its arguments, given SECONDS) sounds A at 440 Hz, 0.4 of full scale, for that long;
the recorder (recorder.py) hears it meanwhile. Each second of the tone is fitted with a
440 Hz sine at its exact phase for the sample's index, and counted:
- dropouts: runs of 16 or more zero samples;
- phase jumps: a second whose phase differs from the one before by more than a quarter
  of a sample (a lost or repeated sample shifts it by 2*pi*440/44100, 0.063 rad);
- level dips: a second whose fitted level is off by more than 1%.
The player's resident memory is read once a minute. A line per minute, then the totals;
exits 1 if anything was counted. Gaps in the recording itself (samples the server lost
on the recorder's side, not the player's) are counted apart.
"""
import math
import subprocess
import sys
import time

import numpy as np

from recorder import RATE, Recorder, take

FREQ = 440
AMPLITUDE = 0.4 * 32767
ZERO_RUN = 16
JUMP = 2 * math.pi * FREQ / RATE / 4


def zero_runs(x):
    zero = np.concatenate([[False], x == 0, [False]])
    edges = np.diff(zero.astype(np.int8))
    return int(np.sum(np.nonzero(edges == -1)[0] - np.nonzero(edges == 1)[0] >= ZERO_RUN))


def fit(x, first):
    """Amplitude and phase of the 440 Hz sine in x, whose first sample has index first;
    the phase of every sample is worked out exactly, in integers."""
    n = np.arange(first, first + len(x), dtype=np.int64)
    angle = 2 * math.pi * ((n * FREQ) % RATE) / RATE
    basis = np.stack([np.sin(angle), np.cos(angle)], axis=1)
    (a, b), *_ = np.linalg.lstsq(basis, x, rcond=None)
    return math.hypot(a, b), math.atan2(b, a)


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def main():
    seconds = int(sys.argv[1])
    recorder = Recorder()
    blocks = []
    recorder.start_capture(blocks)
    player = subprocess.Popen(sys.argv[2:] + [str(seconds)])
    pending = np.empty(0)
    index = 0  # of pending's first sample
    counts = {"dropouts": 0, "phase jumps": 0, "level dips": 0}
    unjudged = 0  # seconds with a gap in the recording
    heard = 0  # seconds of tone watched
    settle_seconds = 2
    settle = settle_seconds  # seconds after the tone starts that are not watched yet
    phase = None
    memory = []
    next_look = time.monotonic() + 60
    while player.poll() is None:
        time.sleep(0.1)
        for _, block in take(blocks):
            pending = np.concatenate([pending, np.frombuffer(block, dtype="<i2").astype(np.float64)])
        while len(pending) >= RATE:
            x, pending = pending[:RATE], pending[RATE:]
            amplitude, now = fit(x, index)
            index += RATE
            if amplitude < AMPLITUDE / 2 and heard == 0:
                continue  # not started yet
            if settle:
                settle -= 1
                phase = now
                continue
            if heard + unjudged >= seconds - 2 * settle_seconds:
                continue  # the stop's fade comes next
            if any(first < index and first + length > index - RATE for first, length in recorder.holes):
                unjudged += 1
                phase = None
                continue
            heard += 1
            counts["dropouts"] += zero_runs(x)
            if abs(amplitude / AMPLITUDE - 1) > 0.01:
                counts["level dips"] += 1
            step = 0 if phase is None else (now - phase + math.pi) % (2 * math.pi) - math.pi
            if abs(step) > JUMP:
                counts["phase jumps"] += 1
                print(f"  phase jump of {step:+.3f} rad at {heard} s", flush=True)
            phase = now
        if time.monotonic() >= next_look:
            next_look += 60
            memory.append(resident_kib(player.pid))
            print(f"{heard // 60:4d} min  " + "  ".join(f"{k} {v}" for k, v in counts.items()) +
                  f"  player memory {memory[-1]} KiB", flush=True)
    recorder.stop_capture()
    recorder.close()
    if recorder.failure:
        print(f"the recording ended early: {recorder.failure}", file=sys.stderr)
        return 1
    kept = [m for m in memory if m]
    print(f"held {heard} s ({heard / 60:.1f} min): " + ", ".join(f"{v} {k}" for k, v in counts.items()) +
          f", {unjudged} s not judged for gaps in the recording" +
          (f"; player memory {kept[0]} KiB at the start, {kept[-1]} KiB at the end, {max(kept)} KiB at most"
           if kept else ""))
    failed = player.returncode != 0 or any(counts.values()) or heard + unjudged < seconds - 10
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
