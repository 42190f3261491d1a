#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Records the listening scenarios from a sound server's null sink and measures them.

Usage: listen.py DRIVER... [--only TEXT] [--max-click DB] [--no-dropouts] [--max-latency MS]
                           [--max-median MS] [--reference SOURCE] [--server-log FILE]
                           [--compare] [--calls] [--desktop-cycle] [--timing-reports]

PULSE_SERVER must name a server (PulseAudio, or PipeWire's pulse server) whose sink
"capture" is a null sink. The recorder (recorder.py, which asks for no latency of its
own) runs while DRIVER (a command and its arguments) plays its scenarios and logs its
calls; each block is stamped with the monotonic time its last sample is heard, so the
time at which the sink played each sample is known to within the delivery's delay and
the sink's cycle; with --timing-reports (PulseAudio's own server) it is known from the
server's timing reports instead, to within a fraction of a millisecond. Per scenario it
prints:
- click: the peak, over 1024-sample Hann frames, of the recording's power above 12 kHz,
  in dB relative to a full-scale sine (every tone the program makes is below 7.6 kHz);
- dropouts: runs of 16 or more zero samples where a steady tone should sound;
- latency: from each call to the first recorded sample that it changed, median and max,
  but for the run's first call, which opens the output (it connects to the server) and
  is given apart as "opening";
- pitch and level: the worst error of the steady stretches, in cents and dB.
The recorders capture on real-time threads. What the recorder lost itself (the server
reports a hole) is not the player's: those stretches are left out of every measure and
their length is given ("unjudged"). With --reference, a second recorder hears SOURCE,
where a minimal client of the tests' own sounds a steady tone meanwhile; a dropout heard
in both recordings at the same moment (within SAME_MOMENT) is the machine's, not the
player's: given apart ("shared"), and the clicks it makes are left out, unless the
server's log (--server-log) says the player itself missed a cycle at that moment
(PipeWire's stamps its lines; PulseAudio's does not, so any underrun of the player's
stream counts for the whole run). The log's count per node is printed too. With
--compare it prints, instead of the table, the dropouts of each recording (see
compare()) and judges nothing. With --calls it prints under each scenario every call's
latency and, for each start followed by a stop, how long the tone was heard against the
calls' spacing: counted in recorded samples alone, what a start took more than the stop
after it, whatever the stamps say. With --desktop-cycle (through PipeWire's pulse server)
the recorders take fragments of the graph's default cycle (see recorder.py).
With limits given, it exits 1 if any scenario exceeds them. A driver run by an emulator
(Wine) keeps a clock of its own: it is set against this one by the "clock" lines the
driver prints first, each line's time as it arrived here less the driver's, at the least.
With --registry-saves FILE (the moments Wine's server ended a save of its registry, as
registry_saves.py prints them), the recording starts once a save has been seen (the
session's boot's, and what the yardstick's opening of an output wrote), and the driver,
once it tells that its output is open, goes on only after the save that its opening
brings, each within SAVE_WITHIN: a dropout at a save is the machine's, and the save ends
in a stall of every client.
"""
import argparse
import math
import os
import re
import subprocess
import sys
import time

import numpy as np

from recorder import DESKTOP_FRAGMENT, FRAGMENT, Recorder

RATE = 44100
FULL_SCALE = 32768.0
FRAME = 1024
HOP = 256
CLICK_BAND_HZ = 12000
ZERO_RUN = 16
LATE_BLOCK = 0.010  # seconds
SAME_MOMENT = 0.030  # seconds: what the two recordings' stamps may differ by
# Seconds before and after the moment Wine's server was seen to end a save of its
# registry within which a dropout is the server's: it holds every client, and the
# feeding of their sound, while it saves (some 20 ms for a prefix just made).
SAVE_BEFORE, SAVE_AFTER = 0.100, 0.050
SAVE_WITHIN = 35  # seconds: Wine's server saves a changed registry at every 30 s tick
REPORT_AGREEMENT = 0.001  # seconds
PLAYER_NAMES = ("quelmo_wav", "tone")  # the library's PipeWire node, its PulseAudio stream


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


class SinkClock:
    """When the sink played each sample of a recording, from the times at which sample 0
    was played as told at a few moments (moment, time): between two moments as the line
    through both tells, beyond them as the nearest, so that the sink's clock running
    apart from this one over a long recording does not count."""

    def __init__(self, told):
        moments, starts = zip(*sorted(told))
        self._moments, self._starts = np.array(moments), np.array(starts)

    @classmethod
    def fixed(cls, start):
        """Sample 0 played at start, and every sample after at the sink's rate."""
        return cls([(0.0, start)])

    def _start(self, t):
        return float(np.interp(t, self._moments, self._starts))

    def time(self, i):
        """The moment sample i was played."""
        return self._start(self._starts[0] + i / RATE) + i / RATE

    def index(self, t):
        """The sample (with its fraction) played at moment t."""
        return (t - self._start(t)) * RATE


def agreeing(reports):
    """The timing reports (moment, sample-0 time) that agree within REPORT_AGREEMENT
    with the median of the five around them: one taken as the sink's latency changes
    (a stream corked or resumed) may tell a time a whole block off, as 2 of 46 did by 10
    ms in a run of the Linux scenarios, though the sink played on."""
    starts = np.array([start for _, start in reports])
    kept = [report for k, report in enumerate(reports)
            if abs(report[1] - np.median(starts[max(0, k - 2):k + 3])) <= REPORT_AGREEMENT]
    return kept or reports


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


def run_driver(command, opened):
    """Runs the driver; its exit code and its log, its times on the monotonic clock. Once
    it tells that its output is open, opened(moment it started) is called, and the driver
    goes on when that returns."""
    started = time.monotonic()
    driver = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    lines = []
    for line in driver.stdout:
        lines.append((time.monotonic(), line))
        if line == "opened\n":
            opened(started)
            driver.stdin.write("\n")
            driver.stdin.flush()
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


def click_db(x, left_out=()):
    """Peak power above the click band, over Hann frames, relative to a full-scale sine;
    but of the frames that overlap a (first, end) stretch of left_out."""
    if len(x) < FRAME:
        return -math.inf
    window = np.hanning(FRAME)
    first_bin = int(math.ceil(CLICK_BAND_HZ * FRAME / RATE))
    starts = np.arange(0, len(x) - FRAME + 1, HOP)
    for first, end in left_out:
        starts = starts[(starts + FRAME <= first) | (starts >= end)]
    if not len(starts):
        return -math.inf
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
    """The (first, end) of each run of ZERO_RUN or more zero samples x holds."""
    zero = np.concatenate([[False], x == 0, [False]])
    edges = np.diff(zero.astype(np.int8))
    starts, ends = np.nonzero(edges == 1)[0], np.nonzero(edges == -1)[0]
    return [(int(a), int(b)) for a, b in zip(starts, ends) if b - a >= ZERO_RUN]


def overlaps(first, end, stretches):
    return any(a < end and first < b for a, b in stretches)


class Judge:
    """Tells whose a dropout is: the recorder's (it lost those samples itself), the
    machine's (the reference dropped out at the same moment too, or Wine's server was
    saving its registry then, and the player's node missed no cycle then) or the
    player's. Times are on the monotonic clock (a missed cycle's may be None: not known,
    so any moment); holes are the player recording's, as samples; saves are the moments
    Wine's server ended a save."""

    def __init__(self, holes, reference_gaps, player_missed, saves=()):
        self.holes = [(first, first + length) for first, length in holes]
        self.reference_gaps = reference_gaps
        self.player_missed = player_missed
        self.saves = saves

    def same_moment(self, first, end):
        """Whether the reference dropped out at the times first to end too, or Wine's
        server held every client then."""
        return (any(a - SAME_MOMENT < end and first < b + SAME_MOMENT for a, b in self.reference_gaps) or
                any(t - SAVE_BEFORE < end and first < t + SAVE_AFTER for t in self.saves))

    def shared(self, first, end):
        """Whether a dropout at those times is the machine's, not the player's."""
        player_missed = any(t is None or first - SAME_MOMENT < t < end + SAME_MOMENT for t in self.player_missed)
        return not player_missed and self.same_moment(first, end)


def reference_gaps(x, clock, holes):
    """The (first, end) times at which the reference's steady tone dropped out or its
    recorder lost samples, while it sounded; clock: the recording's SinkClock."""
    loud = np.nonzero(np.abs(x) > 1000)[0]
    if not len(loud):
        return None
    sounding = x[loud[0]:loud[-1]]
    stretches = [(loud[0] + a, loud[0] + b) for a, b in zero_runs(sounding)]
    stretches += [(first, first + length) for first, length in holes]
    return [(clock.time(a), clock.time(b)) for a, b in stretches]


def measure(name, calls, x, clock, next_start, opens, judge):
    """One scenario's figures; clock: the recording's SinkClock; opens: its first call
    opens the output."""
    def index(t):
        return max(0, min(len(x), int(round(clock.index(t)))))

    first = index(calls[0][0]) if calls else 0
    last = index(next_start) if next_start else len(x)
    begin = max(0, first - RATE // 10)
    # What the recorder lost, and the dropouts the reference shared, are not heard for
    # clicks; each is given apart.
    left_out = [(a, b) for a, b in judge.holes if a < last and b > begin]
    # (A gap of the machine's is a few cycles long: a longer silence is the player's.)
    shared = [(a, b) for a, b in zero_runs(x[begin:last])
              if b - a < RATE // 10 and judge.shared(clock.time(begin + a), clock.time(begin + b))]
    left_out += [(begin + a, begin + b) for a, b in shared]
    unjudged = sum(min(b, last) - max(a, begin) for a, b in judge.holes if a < last and b > begin)
    result = {"name": name, "click": click_db(x[begin:last], [(a - begin, b - begin) for a, b in left_out]),
              "dropouts": 0, "shared": 0, "unjudged": unjudged / RATE,
              "latency": [], "opening": None, "cents": 0.0, "level": 0.0, "calls": []}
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
        latency = None if changed is None else (clock.time(changed) - t) * 1000
        result["calls"].append((t, kind, changed, latency))
        if changed is not None and opens and t == calls[0][0]:
            result["opening"] = latency
        elif changed is not None:
            result["latency"].append(latency)
        onset = (changed if changed is not None else at) + RATE // 50
        if kind in ("start", "change"):
            sounding, sounding_vol = freq, vol
        else:
            sounding = None
    for begin, end, freq, vol in steady:
        end -= RATE // 100
        stretch = x[begin:end]
        if len(stretch) < RATE // 5:
            continue
        spoiled = overlaps(begin, end, judge.holes)
        for a, b in zero_runs(stretch):
            if overlaps(begin + a, begin + b, judge.holes):
                continue
            if judge.shared(clock.time(begin + a), clock.time(begin + b)):
                result["shared"] += 1
                spoiled = True
            else:
                result["dropouts"] += 1
        if spoiled:
            continue  # neither pitch nor level can be told for the player
        found = measured_freq(stretch)
        if found:
            result["cents"] = max(result["cents"], abs(1200 * math.log2(found / freq)), key=abs)
        rms = math.sqrt(np.mean(stretch ** 2))
        if vol > 0 and rms > 0:
            level = 20 * math.log10(rms * math.sqrt(2) / (32767 * vol))
            result["level"] = max(result["level"], level, key=abs)
    return result


def print_calls(calls):
    """Each call's latency, and what each start took more than the stop after it."""
    first = calls[0][0]
    for k, (t, kind, changed, latency) in enumerate(calls):
        heard = f"{latency:.1f} ms" if latency is not None else "not measured"
        line = f"  {t - first:8.3f} s {kind:<6} {heard}"
        stop = calls[k + 1] if k + 1 < len(calls) else None
        if kind == "start" and changed is not None and stop and stop[1] == "stop" and stop[2] is not None:
            spacing = stop[0] - t
            length = (stop[2] - changed) / RATE
            line += (f"; heard {length * 1000:.1f} ms of the {spacing * 1000:.1f} ms to the stop:"
                     f" {(spacing - length) * 1000:.1f} ms later than the stop")
        print(line)


def missed_cycles(path):
    """Per node, the times (monotonic seconds, where the line tells it) of the cycles
    PipeWire's log says it missed ("(NAME-ID) client too slow!"), or per stream, of the
    underruns PulseAudio's debug log tells ("Implicit underrun of 'NAME'")."""
    missed = {}
    with open(path, errors="replace") as log:
        for line in log:
            found = (re.search(r"\(([^()]+)-\d+\) client too slow!", line) or
                     re.search(r"Implicit underrun of '(.+)'", line))
            if found:
                stamp = re.match(r"\[\w\]\[(\d+\.\d+)\]", line)
                missed.setdefault(found.group(1), []).append(float(stamp.group(1)) if stamp else None)
    return missed


def wait_for_save(path, after, longest):
    """Waits until the file of Wine's registry saves at path tells one that ended after
    the moment after, for longest seconds at most."""
    deadline = time.monotonic() + longest
    while time.monotonic() < deadline:
        with open(path) as lines:
            if any(float(line) > after for line in lines if line.strip()):
                return
        time.sleep(0.1)


def save_moments(saves, scenarios):
    """Where each of Wine's registry saves fell: in which scenario, how long after its first
    call."""
    moments = []
    for t in saves:
        begun = [(name, calls[0][0]) for name, calls in scenarios if calls[0][0] <= t]
        moments.append(f"{begun[-1][0]} +{t - begun[-1][1]:.1f} s" if begun else
                       f"{scenarios[0][1][0][0] - t:.1f} s before the first scenario" if scenarios else "")
    return moments


def scenarios_of(log):
    return [(name, calls) for name, calls in parse_log(log) if calls]


def compare(scenarios, x, clock_between, judge, recorders):
    """For each scenario, in two parts, from once its start is heard to its last change,
    and from there to its stop: the dropouts heard in the player's recording and in the
    reference's, those at the same moment, and what the recorders lost themselves over
    the whole run; clock_between(first, last): the recording's SinkClock for those times."""
    lost = sum(length for recorder in recorders for _, length in recorder.holes) / RATE
    print(f"{'scenario':<20} {'part':<8} {'player dropouts':>15} {'reference dropouts':>18} "
          f"{'same moment':>11}")
    for name, calls in scenarios:
        changes = [t for t, kind, _, _ in calls if kind == "change"]
        clock = clock_between(calls[0][0], calls[-1][0])
        first = int(clock.index(calls[0][0]))
        heard = np.nonzero(np.abs(x[first:]) > 1000)[0]
        heard_t = clock.time(first + (heard[0] if len(heard) else 0)) + 0.02
        bounds = [heard_t] + changes[-1:] + [calls[-1][0]]
        for part, first_t, last_t in zip(("changes", "hold") if changes else ("hold",), bounds, bounds[1:]):
            a, b = (max(0, min(len(x), int(clock.index(t)))) for t in (first_t, last_t))
            player = [(clock.time(a + p), clock.time(a + q)) for p, q in zero_runs(x[a:b])
                      if not overlaps(a + p, a + q, judge.holes)]
            reference = [(p, q) for p, q in judge.reference_gaps if first_t <= p <= last_t]
            same = sum(judge.same_moment(p, q) for p, q in player)
            print(f"{name:<20} {part:<8} {len(player):>15} {len(reference):>18} {same:>11}")
    print(f"lost by the recorders: {lost:.3f} s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver", nargs="+")
    parser.add_argument("--only", default="")
    parser.add_argument("--max-click", type=float)
    parser.add_argument("--no-dropouts", action="store_true")
    parser.add_argument("--max-latency", type=float)
    parser.add_argument("--max-median", type=float)
    parser.add_argument("--keep", help="directory to keep the recording, the log and the server's timing reports in")
    parser.add_argument("--reference", help="the source where a minimal client sounds a steady tone")
    parser.add_argument("--server-log", help="PipeWire's log, which names each node that missed a cycle")
    parser.add_argument("--compare", action="store_true",
                        help="print the dropouts of each recording and the server's count per node, and judge nothing")
    parser.add_argument("--desktop-cycle", action="store_true",
                        help="through PipeWire's pulse server: record in fragments of its default cycle")
    parser.add_argument("--registry-saves",
                        help="a file of the moments (monotonic s) Wine's server ended a save of its registry")
    parser.add_argument("--calls", action="store_true",
                        help="print every call's latency, and each tone's length against the calls' spacing")
    parser.add_argument("--timing-reports", action="store_true",
                        help="PulseAudio's own server: time the recordings by its timing reports")
    args = parser.parse_args()

    if args.registry_saves:
        wait_for_save(args.registry_saves, 0.0, SAVE_WITHIN)
    fragment = DESKTOP_FRAGMENT if args.desktop_cycle else FRAGMENT
    recorders = [Recorder(fragment=fragment)] + ([Recorder(args.reference, fragment)] if args.reference else [])
    recordings = [[] for _ in recorders]
    for recorder, blocks in zip(recorders, recordings):
        recorder.start_capture(blocks)
    time.sleep(1.0)
    def opened(started):
        if args.registry_saves:
            wait_for_save(args.registry_saves, started, SAVE_WITHIN)

    returncode, log = run_driver(args.driver + [args.only], opened)
    time.sleep(0.5)
    for recorder in recorders:
        recorder.stop_capture()
        recorder.close()
    if returncode != 0:
        print("the driver failed", file=sys.stderr)
        return 1
    if any(recorder.failure for recorder in recorders):
        print("a recording ended before the scenarios did: the sound server stopped", file=sys.stderr)
        return 1

    def clock_of(recorder, starts):
        """The recording's SinkClock for the calls from first to last."""
        if args.timing_reports:
            reported = SinkClock(agreeing(recorder.reports))
            return lambda first, last: reported
        return lambda first, last: SinkClock.fixed(start_between(starts, first, last))

    if args.timing_reports and not all(recorder.reports for recorder in recorders):
        print("the sound server sent no timing report", file=sys.stderr)
        return 1
    x, starts = recording_and_clock(recordings[0])
    clock_between = clock_of(recorders[0], starts)
    gaps = []
    if args.reference:
        y, reference_starts = recording_and_clock(recordings[1])
        gaps = reference_gaps(y, clock_of(recorders[1], reference_starts)(0, math.inf), recorders[1].holes)
        if gaps is None:
            print("the reference was not heard", file=sys.stderr)
            return 1
        print(f"reference: {len(gaps)} dropouts or gaps heard, over {len(y) / RATE:.1f} s")
    missed = missed_cycles(args.server_log) if args.server_log else {}
    if args.server_log:
        print("missed cycles (the server's log): " +
              (", ".join(f"{node} {len(times)}" for node, times in sorted(missed.items())) or "none"))
    saves = []
    if args.registry_saves:
        with open(args.registry_saves) as lines:
            saves = [float(line) for line in lines if line.strip()]
        print(f"Wine's server saved its registry {len(saves)} times meanwhile" +
              "".join(f"; {moment}" for moment in save_moments(saves, scenarios_of(log))))
    judge = Judge(recorders[0].holes, gaps, [t for name in PLAYER_NAMES for t in missed.get(name, [])], saves)
    if args.compare:
        compare(scenarios_of(log), x, clock_between, judge, recorders)
        return 0
    scenarios = scenarios_of(log)
    if args.keep:
        x.astype("<i2").tofile(os.path.join(args.keep, "recording.raw"))
        if args.reference:
            y.astype("<i2").tofile(os.path.join(args.keep, "reference.raw"))
        with open(os.path.join(args.keep, "calls.log"), "w") as out:
            out.write(f"start {clock_between(0, math.inf).time(0):.6f}\n" + log)
        with open(os.path.join(args.keep, "reports.txt"), "w") as out:
            out.writelines(f"{moment:.6f} {start:.6f}\n" for moment, start in recorders[0].reports)
    failed = False
    print(f"{'scenario':<14} {'click dBFS':>10} {'dropouts':>8} {'latency ms (median/max)':>24} "
          f"{'pitch cents':>11} {'level dB':>8} {'opening ms':>10} {'shared':>6} {'unjudged s':>10}")
    for k, (name, calls) in enumerate(scenarios):
        next_start = scenarios[k + 1][1][0][0] - 0.2 if k + 1 < len(scenarios) else None
        clock = clock_between(calls[0][0], next_start or math.inf)
        r = measure(name, calls, x, clock, next_start, opens=k == 0, judge=judge)
        lat = r["latency"]
        lat_text = f"{np.median(lat):.1f} / {max(lat):.1f}" if lat else "-"
        opening = f"{r['opening']:.1f}" if r["opening"] is not None else ""
        print(f"{name:<14} {r['click']:>10.1f} {r['dropouts']:>8} {lat_text:>24} "
              f"{r['cents']:>11.3f} {r['level']:>8.3f} {opening:>10} {r['shared']:>6} {r['unjudged']:>10.3f}")
        if args.calls:
            print_calls(r["calls"])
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
