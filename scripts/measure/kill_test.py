#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The kill test's measure, shared by kill-test.sh and kill-test-windows.sh.

Usage: kill_test.py [--prefix P] RUNS FOLDER LABEL SAVER...
  Each run starts SAVER P+FOLDER/tone.wav, a program that saves the 3 s tone of 440 Hz
  to that file over and over and says "saved" on a line after each save; kills it
  with SIGKILL at a random moment within its next three saves; and looks at FOLDER: the
  temporary files the killed save left (partial ones: shorter than the file), and
  whether the file is intact. At the end one more save, by a new process, must leave
  no temporary file. Exits 1 if a file was damaged or a temporary file stayed.
Usage: kill_test.py --saver LIBRARY FILE [COUNT]
  The saving program on Linux: saves through LIBRARY (libquelmo_wav.so) COUNT times,
  or until it is killed.
"""
import ctypes, os, random, signal, subprocess, sys, time


def saver(library, target, count):
    save = ctypes.CDLL(os.path.abspath(library)).SaveSinWav
    save.argtypes = [ctypes.c_char_p, ctypes.c_double, ctypes.c_double, ctypes.c_double]
    save.restype = ctypes.c_int32
    done = 0
    while count < 0 or done < count:
        if save(target.encode(), 440.0, 3.0, 0.4) != -1:
            sys.exit(1)
        print("saved", flush=True)
        done += 1


def measure(prefix, runs, folder, label, command):
    target = os.path.join(folder, "tone.wav")

    def run(count):
        return subprocess.run(command + [prefix + target, str(count)], stdout=subprocess.DEVNULL).returncode

    def temporaries():
        return {name for name in os.listdir(folder) if name.startswith(".quelmo_wav.")}

    assert run(1) == 0, "the first save failed"
    with open(target, "rb") as f:
        reference = f.read()
    # One save's time: from the end of the first save to the end of the 21st.
    timed = subprocess.Popen(command + [prefix + target, "21"], stdout=subprocess.PIPE)
    timed.stdout.readline()
    start = time.monotonic()
    for _ in range(20):
        timed.stdout.readline()
    save_time = (time.monotonic() - start) / 20
    timed.wait()
    timed.stdout.close()

    left = partial = bad = 0
    for _ in range(runs):
        before = temporaries()
        saving = subprocess.Popen(command + [prefix + target], stdout=subprocess.PIPE)
        saving.stdout.readline()  # its first save is done
        time.sleep(random.uniform(0, 3 * save_time))
        os.kill(saving.pid, signal.SIGKILL)
        saving.wait()
        saving.stdout.close()
        new = temporaries() - before
        left += bool(new)
        partial += any(os.path.getsize(os.path.join(folder, name)) < len(reference) for name in new)
        try:
            with open(target, "rb") as f:
                bad += f.read() != reference
        except FileNotFoundError:
            bad += 1

    at_end = len(temporaries())
    next_save = run(1)  # a process new to the folder, which removes what the killed left
    with open(target, "rb") as f:
        bad += f.read() != reference
    after_next = len(temporaries())
    print(f"{runs} saves killed on {label} (one save {save_time * 1000:.1f} ms): "
          f"{left} left a temporary file, {partial} of them partial; "
          f"target missing or not intact after {bad}; "
          f"{at_end} temporary files in the folder at the end, {after_next} after the next save")
    return 1 if bad or after_next or next_save else 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if arguments[0] == "--saver":
        saver(arguments[1], arguments[2], int(arguments[3]) if len(arguments) > 3 else -1)
        sys.exit(0)
    prefix = ""
    if arguments[0] == "--prefix":
        prefix, arguments = arguments[1], arguments[2:]
    sys.exit(measure(prefix, int(arguments[0]), arguments[1], arguments[2], arguments[3:]))
