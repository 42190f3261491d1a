#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Records the listening scenarios from a sound server's null sink and measures them.

Usage: listen.py DRIVER... [--only TEXT] [--max-click DB] [--no-dropouts] [--max-latency MS]
                           [--max-median MS]

PULSE_SERVER must name a server (PulseAudio, or PipeWire's pulse server) whose sink
"capture" is a null sink. The recorder (recorder.py, which asks for no latency of its
own) runs while DRIVER (a command and its arguments) plays its scenarios and logs its
calls; each block is stamped with the monotonic time its last sample is heard, so the
time at which the sink played each sample is known to within the delivery's delay. Per
scenario it prints:
- click: the peak, over 1024-sample Hann frames, of the recording's power above 12 kHz,
  in dB relative to a full-scale sine (every tone the program makes is below 7.6 kHz);
- dropouts: runs of 16 or more zero samples where a steady tone should sound;
- latency: from each call to the first recorded sample that it changed, median and max,
  but for the run's first call, which opens the output (it connects to the server) and
  is given apart as "opening";
- pitch and level: the worst error of the steady stretches, in cents and dB.
With limits given, it exits 1 if any scenario exceeds them. A driver run by an emulator
(Wine) keeps a clock of its own: it is set against this one by the "clock" lines the
driver prints first, each line's time as it arrived here less the driver's, at the least.
"""
import argparse
import math
import os
import subprocess
import sys
import time

import numpy as np

from recorder import Recorder

RATE = 44100
FULL_SCALE = 32768.0
FRAME = 1024
HOP = 256
CLICK_BAND_HZ = 12000
ZERO_RUN = 16
LATE_BLOCK = 0.010  # seconds


def recording_and_clock(blocks):
    """The samples, and for each block the time at which sample 0 was played as that
    block's stamp tells it."""
    data = b"".join(d for _, d in blocks)
    samples = np.frombuffer(data[: len(data) // 2 * 2], dtype="<i2").astype(np.float64)
    starts, offset = [], 0
    for heard, d in blocks:
        offset += len(d) // 2
        starts.append((heard, heard - offset / RATE))
    return samples, starts


def start_between(starts, first, last):
    """The time of sample 0 as the blocks heard between first and last tell it, taken per
    scenario, so that the sink's clock running apart from this one over a long recording
    does not count. A block that came late, or whose sink latency was reported short,
    tells too late a time; one that PipeWire handed over whole at the cycle that
    completed it tells up to a cycle too early: the 90th percentile, which errs late
    rather than early (so latencies err long). But not of the blocks that tell a time
    more than LATE_BLOCK later than most: for a second or so after a stream joins and
    the sink's latency changes, PulseAudio's stamps read 15 to 40 ms late, while the
    recording itself shows every call of that second heard as soon as the later ones."""
    near = np.array([s for heard, s in starts if first <= heard <= last] or [s for _, s in starts])
    near = near[near <= np.median(near) + LATE_BLOCK]
    return float(np.percentile(near, 90))


def run_driver(command):
    """Runs the driver; its exit code and its log, its times on the monotonic clock."""
    driver = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    lines = [(time.monotonic(), line) for line in driver.stdout]
    offsets = [arrived - float(line.split()[1]) for arrived, line in lines if line.startswith("clock ")]
    offset = min(offsets) if offsets else 0.0
    log = []
    for _, line in lines:
        words = line.split()
        if words[:1] == ["call"]:
            words[1] = f"{float(words[1]) + offset:.6f}"
            line = " ".join(words) + "\n"
        log.append(line)
    return driver.wait(), "".join(log)


def parse_log(text):
    """Scenarios as (name, [(time, kind, freq, vol), ...])."""
    scenarios = []
    for line in text.splitlines():
        words = line.split()
        if words[:1] == ["scenario"]:
            scenarios.append((" ".join(words[1:]), []))
        elif words[:1] == ["call"] and scenarios:
            scenarios[-1][1].append((float(words[1]), words[2], float(words[3]), float(words[4])))
    return scenarios


def click_db(x):
    """Peak power above the click band, over Hann frames, relative to a full-scale sine."""
    if len(x) < FRAME:
        return -math.inf
    window = np.hanning(FRAME)
    first_bin = int(math.ceil(CLICK_BAND_HZ * FRAME / RATE))
    starts = np.arange(0, len(x) - FRAME + 1, HOP)
    frames = np.stack([x[s:s + FRAME] for s in starts]) * window
    spectrum = np.abs(np.fft.rfft(frames, axis=1)) ** 2
    band = 2 * spectrum[:, first_bin:].sum(axis=1) / (FRAME * (window ** 2).sum())
    peak = band.max()
    return 10 * math.log10(peak / (FULL_SCALE ** 2 / 2)) if peak > 0 else -math.inf


def fitted_sine(x, freq, start, end):
    """Least-squares sine of freq over x[start:end], as a function of sample index."""
    n = np.arange(start, end)
    w = 2 * math.pi * freq / RATE
    basis = np.stack([np.sin(w * n), np.cos(w * n)], axis=1)
    (a, b), *_ = np.linalg.lstsq(basis, x[start:end], rcond=None)
    return lambda m: a * np.sin(w * m) + b * np.cos(w * m)


def first_change(x, at, before):
    """The first sample from `at` on that differs from what sounded before."""
    limit = min(len(x), at + RATE // 2)
    if before is None:  # silence
        moved = np.nonzero(np.abs(x[at:limit]) > 4)[0]
    else:
        freq = before
        fit_from = at - RATE // 40
        if fit_from < 0:
            return None
        predict = fitted_sine(x, freq, fit_from, at)
        m = np.arange(at, limit)
        moved = np.nonzero(np.abs(x[at:limit] - predict(m)) > 8)[0]
    return at + int(moved[0]) if len(moved) else None


def measured_freq(x):
    """Frequency from the first to the last rising zero crossing, interpolated."""
    a, b = x[:-1], x[1:]
    rising = np.nonzero((a < 0) & (b >= 0))[0]
    if len(rising) < 3:
        return None
    crossings = rising + a[rising] / (a[rising] - b[rising])
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def zero_runs(x):
    """How many runs of ZERO_RUN or more zero samples x holds."""
    zero = np.concatenate([[False], x == 0, [False]])
    edges = np.diff(zero.astype(np.int8))
    starts, ends = np.nonzero(edges == 1)[0], np.nonzero(edges == -1)[0]
    return int(np.sum(ends - starts >= ZERO_RUN))


def measure(name, calls, x, start, next_start, opens):
    """One scenario's figures; opens: its first call opens the output."""
    def index(t):
        return max(0, min(len(x), int(round((t - start) * RATE))))

    first = index(calls[0][0]) if calls else 0
    last = index(next_start) if next_start else len(x)
    result = {"name": name, "click": click_db(x[max(0, first - RATE // 10):last]),
              "dropouts": 0, "latency": [], "opening": None, "cents": 0.0, "level": 0.0}
    sounding = None  # the steady tone's frequency, or None for silence or a once-play
    sounding_vol = 0
    steady = []  # (from, to, freq, vol) stretches of a steady tone
    onset = None
    after_once = False
    for t, kind, freq, vol in calls:
        at = index(t)
        if onset is not None and sounding is not None:
            steady.append((onset, at, sounding, sounding_vol))
        # A decaying tone cannot be predicted, and a call that leaves the sound as it was
        # (a step at a limit, a change at volume 0) changes nothing to hear: no latency.
        same = kind != "stop" and sounding == freq and sounding_vol == vol
        silent = (sounding is not None and sounding_vol == 0) or (kind != "stop" and vol == 0)
        changed = None if after_once or same or silent else first_change(x, at, sounding)
        after_once = kind == "once"
        if changed is not None and opens and t == calls[0][0]:
            result["opening"] = (start + changed / RATE - t) * 1000
        elif changed is not None:
            result["latency"].append((start + changed / RATE - t) * 1000)
        onset = (changed if changed is not None else at) + RATE // 50
        if kind in ("start", "change"):
            sounding, sounding_vol = freq, vol
        else:
            sounding = None
    for begin, end, freq, vol in steady:
        stretch = x[begin:end - RATE // 100]
        if len(stretch) < RATE // 5:
            continue
        result["dropouts"] += zero_runs(stretch)
        found = measured_freq(stretch)
        if found:
            result["cents"] = max(result["cents"], abs(1200 * math.log2(found / freq)), key=abs)
        rms = math.sqrt(np.mean(stretch ** 2))
        if vol > 0 and rms > 0:
            level = 20 * math.log10(rms * math.sqrt(2) / (32767 * vol))
            result["level"] = max(result["level"], level, key=abs)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver", nargs="+")
    parser.add_argument("--only", default="")
    parser.add_argument("--max-click", type=float)
    parser.add_argument("--no-dropouts", action="store_true")
    parser.add_argument("--max-latency", type=float)
    parser.add_argument("--max-median", type=float)
    parser.add_argument("--keep", help="directory to keep the recording and the log in")
    args = parser.parse_args()

    recorder = Recorder()
    blocks = []
    recorder.start_capture(blocks)
    time.sleep(1.0)
    returncode, log = run_driver(args.driver + [args.only])
    time.sleep(0.5)
    recorder.stop_capture()
    recorder.close()
    if returncode != 0:
        print("the driver failed", file=sys.stderr)
        return 1

    x, starts = recording_and_clock(blocks)
    scenarios = parse_log(log)
    if args.keep:
        x.astype("<i2").tofile(os.path.join(args.keep, "recording.raw"))
        with open(os.path.join(args.keep, "calls.log"), "w") as out:
            out.write(f"start {start_between(starts, 0, math.inf):.6f}\n" + log)
    failed = False
    print(f"{'scenario':<14} {'click dBFS':>10} {'dropouts':>8} {'latency ms (median/max)':>24} "
          f"{'pitch cents':>11} {'level dB':>8} {'opening ms':>10}")
    for k, (name, calls) in enumerate(scenarios):
        next_start = scenarios[k + 1][1][0][0] - 0.2 if k + 1 < len(scenarios) else None
        start = start_between(starts, calls[0][0], next_start or math.inf)
        r = measure(name, calls, x, start, next_start, opens=k == 0)
        lat = r["latency"]
        lat_text = f"{np.median(lat):.1f} / {max(lat):.1f}" if lat else "-"
        opening = f"{r['opening']:.1f}" if r["opening"] is not None else ""
        print(f"{name:<14} {r['click']:>10.1f} {r['dropouts']:>8} {lat_text:>24} "
              f"{r['cents']:>11.3f} {r['level']:>8.3f} {opening:>10}")
        if args.max_click is not None and r["click"] >= args.max_click:
            failed = True
        if args.no_dropouts and r["dropouts"]:
            failed = True
        if args.max_latency is not None and lat and max(lat) > args.max_latency:
            failed = True
        if args.max_median is not None and lat and np.median(lat) > args.max_median:
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
