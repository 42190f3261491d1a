#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: kill-test-windows.sh [-b BUILD] [-n RUNS]
# The kill test of the Windows build, under Wine: each run starts save_loop.exe, which
# saves a 3 s tone over and over to the same file, kills it with SIGKILL at a random
# moment within its first three saves after the first, and looks at the folder: the
# temporary files the killed save left (partial ones: shorter than the file), and
# whether the file is intact. At the end one more save, by a new process, must leave no
# temporary file behind. BUILD defaults to build-win32 (the 32-bit build that ships,
# made by scripts/build-windows.sh if missing), or build-win64 where this machine cannot
# run 32-bit programs; RUNS to 100.
set -euo pipefail
cd "$(dirname "$0")/.."

wine=wine
build=build-win32
if ! wine --version >/dev/null 2>&1; then
  wine=/usr/lib/wine/wine64
  build=build-win64
fi
runs=100
while getopts b:n: option; do
  case $option in
    b) build=$OPTARG ;;
    n) runs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
[ -e "$build/bin/save_loop.exe" ] || bash scripts/build-windows.sh

work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winepulse.drv,winealsa.drv,wineoss.drv=d"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
"$wine" wineboot --init >/dev/null 2>&1 </dev/null
wineserver --wait
wineserver -p  # one server for the whole run: a process starts in a fraction of a second
mkdir "$work/folder"

python3 - "$wine" "$build/bin/save_loop.exe" "$runs" "$work/folder" <<'PYTHON'
import os, random, signal, subprocess, sys, time

wine, program, runs, folder = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
target = os.path.join(folder, "tone.wav")
windows_target = "Z:" + target  # Wine's drive Z: is the root

def run(count):
    return subprocess.run([wine, program, windows_target, str(count)], stdout=subprocess.DEVNULL).returncode

def temporaries():
    return {name for name in os.listdir(folder) if name.startswith(".quelmo_wav.")}

assert run(1) == 0, "the first save failed"
with open(target, "rb") as f:
    reference = f.read()
start = time.monotonic()
run(1)
once = time.monotonic() - start
start = time.monotonic()
run(21)
save_time = max((time.monotonic() - start - once) / 20, 0.001)

left = partial = bad = 0
for _ in range(runs):
    before = temporaries()
    saving = subprocess.Popen([wine, program, windows_target], stdout=subprocess.PIPE)
    saving.stdout.readline()  # its first save is done
    time.sleep(random.uniform(0, 3 * save_time))
    os.kill(saving.pid, signal.SIGKILL)
    saving.wait()
    time.sleep(0.05)  # the server's clean-up of the killed process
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
print(f"{runs} saves killed under Wine (one save {save_time * 1000:.1f} ms): "
      f"{left} left a temporary file, {partial} of them partial; "
      f"target missing or not intact after {bad}; "
      f"{at_end} temporary files in the folder at the end, {after_next} after the next save")
sys.exit(1 if bad or after_next or next_save else 0)
PYTHON
