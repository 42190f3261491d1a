#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Drives Orvessa.exe over the real quelmo_wav.dll under Wine, as a user would. First its
window is checked as the window tests check it, and both files' versions and manifests;
then space, "h" and "c" are pressed while the null sink "capture" of the PulseAudio
server in PULSE_SERVER is recorded, by a recorder that asks for no latency of its own.
Meanwhile the reference (wasapi_reference.exe, a minimal client of the tests' own)
sounds a steady tone into the server's sink "reference", for several times as long,
recorded too. The recording must
hold A (440 Hz) and then A# (466.16 Hz), each within half a hertz, with no more than a
crossfade between them, and end in a fade rather than a cut: the program closed while
its tone sounds fades it out. It may drop out no more often than chance gives at the
reference's rate (lib/tests/pulse/dropouts.py): those dropouts, and what the recorder lost itself, are
left out of the pitch's windows.
Usage: test_sound_wine.py PROGRAM_DIRECTORY PROBE_DIRECTORY REFERENCE: the first holds
Orvessa.exe and quelmo_wav.dll, the second window_probe.exe. WINE names the Wine loader."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from test_window_wine import WINE, Session, check_window

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "lib", "tests", "pulse"))
import dropouts  # noqa: E402

RATE = 44100
WINDOW = RATE // 5
TONES = (440.0, 466.1637615180899)
VERSIONS = {"Orvessa.exe": "0.4.0.0 1.0.0.0", "quelmo_wav.dll": "1.0.0.0 1.0.0.0"}  # file, product
MANIFEST_IDS = {"Orvessa.exe": 1, "quelmo_wav.dll": 2}  # a program's, a library's
# What both manifests must say: Windows 7, 8, 8.1 and 10/11 supported, common controls
# 6, per-monitor DPI awareness v2 with the older forms after it.
MANIFEST = ("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
            'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', ">true/pm</dpiAware>",
            ">PerMonitorV2, PerMonitor</dpiAwareness>")


class SoundSession(Session):
    """A session whose Wine prefix is booted a second time: the session that makes a
    prefix does not start the sound output's services."""

    def __init__(self, directory, workdir):
        super().__init__(directory, workdir)
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        self.server.wait()
        self.server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([WINE, "wineboot"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)


def frequency(samples):
    """From the first to the last rising zero crossing, interpolated; None if too few."""
    crossings = [i - 1 + samples[i - 1] / (samples[i - 1] - samples[i])
                 for i in range(1, len(samples)) if samples[i - 1] < 0 <= samples[i]]
    if len(crossings) < 3:
        return None
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def record(path, sink):
    """A recorder on a real-time thread, of sink's monitor into path (and path.holes)."""
    return subprocess.Popen([sys.executable, os.path.join(os.path.dirname(dropouts.__file__), "recorder.py"),
                             path, sink + ".monitor"])


def stop(recorder):
    recorder.send_signal(signal.SIGTERM)
    return recorder.wait(timeout=30)


def main(program_directory, probe_directory, reference):
    with tempfile.TemporaryDirectory() as workdir:
        directory = os.path.join(workdir, "program")
        os.mkdir(directory)
        for source, name in ((program_directory, "Orvessa.exe"), (program_directory, "quelmo_wav.dll"),
                             (probe_directory, "window_probe.exe")):
            shutil.copy(os.path.join(source, name), directory)
        recording = os.path.join(workdir, "capture.raw")
        beside = os.path.join(workdir, "reference.raw")
        session = SoundSession(directory, workdir)
        faults = []
        try:
            check_window(session, None, faults)
            for name, expected in VERSIONS.items():
                found = session.wine("window_probe.exe", "version", "Z:" + os.path.join(directory, name)).strip()
                if found != expected:
                    faults.append(f"{name} has versions {found!r}, expected {expected!r}")
                manifest = session.wine("window_probe.exe", "manifest", "Z:" + os.path.join(directory, name),
                                        str(MANIFEST_IDS[name]))
                missing = [part for part in MANIFEST if part not in " ".join(manifest.split())]
                if missing:
                    faults.append(f"{name}'s manifest lacks {missing}")
            recorders = [record(recording, "capture"), record(beside, "reference")]
            time.sleep(1)
            session.start()
            # From the first key to the tone's last fade, and long after (dropouts.py).
            yardstick = subprocess.Popen([WINE, reference, "1000", "0.4", "20"],
                                         env=dict(session.env, PULSE_SINK="reference"))
            for key, hold in ((" ", 1.5), ("h", 1.5)):
                session.key(key)
                time.sleep(hold)
            session.key("c")
            ended = session.program.wait(timeout=30)
            if yardstick.wait(timeout=30) != 0:
                faults.append("the reference failed")
            if any(stop(recorder) != 0 for recorder in recorders):
                faults.append("a recorder failed")
        finally:
            session.close()
        samples, holes = dropouts.read(recording)
        reference_samples, reference_holes = dropouts.read(beside)

    loud = [i for i, s in enumerate(samples) if abs(s) > 4000]
    if not loud:
        print(f"FAIL: no tone in {len(samples)} recorded samples")
        return 1
    found_dropouts = dropouts.find(samples, holes)
    fault = dropouts.judge(found_dropouts, dropouts.find(reference_samples, reference_holes),
                           dropouts.sounded_seconds(samples), dropouts.sounded_seconds(reference_samples))
    if fault:
        faults.append(fault)
    tone = samples[loud[0]:loud[-1]]
    sounded = [i for i, s in enumerate(samples) if s != 0]
    end = samples[sounded[-1] - 44:sounded[-1] + 1]  # the last millisecond before silence
    # The windows that hold what the recorder lost, or a dropout excused, are not judged.
    unjudged = [(first - loud[0], first - loud[0] + length) for first, length in holes + found_dropouts]
    starts = [at for at in range(0, len(tone) - WINDOW, WINDOW)
              if not any(first < at + WINDOW and at < last for first, last in unjudged)]
    found = [frequency(tone[at:at + WINDOW]) for at in starts]
    heard = [min(TONES, key=lambda t: abs(t - f)) if f and min(abs(t - f) for t in TONES) < 0.5 else None
             for f in found]
    if ended != 0:
        faults.append(f"the program ended with {ended}")
    # A, at most one window that holds the crossfade, then A#: nothing else.
    a_count = heard.count(TONES[0])
    first_a_sharp = heard.index(TONES[1]) if TONES[1] in heard else len(heard)
    if (a_count < 4 or heard[:a_count] != [TONES[0]] * a_count or first_a_sharp - a_count > 1
            or heard[first_a_sharp:] != [TONES[1]] * (len(heard) - first_a_sharp) or len(heard) - first_a_sharp < 4):
        faults.append(f"not A, then A#, in 0.2 s windows: {found}")
    if max(abs(s) for s in end) > 0.2 * 32767 * 0.4:
        faults.append(f"the tone ends in a cut, not a fade: its last millisecond peaks at {max(map(abs, end))}")
    for fault in faults:
        print("FAIL:", fault)
    print(f"A then A# over {len(tone) / RATE:.2f} s:", "failed" if faults else "passed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
