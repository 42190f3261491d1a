#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: kill-test.sh [-l LIBRARY] [-n RUNS] [DIRECTORY...]
# Kills saves at random and counts what they leave. Each run forks a process that saves
# a 3 s tone over and over to the same file, kills it with SIGKILL at a random moment
# within its first three saves, and then looks at the directory: the temporary files the
# killed save left (partial ones: shorter than the file), and whether the file is intact.
# At the end one more save, by a new process, must leave no temporary file behind.
# LIBRARY defaults to build/lib/libquelmo_wav.so (built if missing), RUNS to 600, the
# directories to a scratch folder on the build's disk and one on /dev/shm (tmpfs).
set -euo pipefail
cd "$(dirname "$0")/.."

library=build/lib/libquelmo_wav.so
runs=600
while getopts l:n: option; do
  case $option in
    l) library=$OPTARG ;;
    n) runs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if [ ! -e "$library" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build --target quelmo_wav -j 4
fi

scratch=()
trap 'rm -rf "${scratch[@]}"' EXIT
directories=("$@")
if [ ${#directories[@]} -eq 0 ]; then
  mkdir -p build
  scratch+=("$(mktemp -d "$PWD/build/kill-test.XXXXXX")")
  [ -d /dev/shm ] && scratch+=("$(mktemp -d /dev/shm/kill-test.XXXXXX)")
  directories=("${scratch[@]}")
fi

for directory in "${directories[@]}"; do
  python3 - "$library" "$runs" "$directory" "$(findmnt -n -o FSTYPE -T "$directory" | head -n 1)" <<'EOF'
import ctypes, os, random, signal, subprocess, sys, time

library, runs, directory, filesystem = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
save = ctypes.CDLL(os.path.abspath(library)).SaveSinWav
save.argtypes = [ctypes.c_char_p, ctypes.c_double, ctypes.c_double, ctypes.c_double]
save.restype = ctypes.c_int32
target = os.path.join(directory, "tone.wav")

def save_tone():
    return save(target.encode(), 440.0, 3.0, 0.4)

assert save_tone() == -1, "the first save failed"
with open(target, "rb") as f:
    reference = f.read()
start = time.monotonic()
for _ in range(20):
    save_tone()
save_time = (time.monotonic() - start) / 20

def temporaries():
    return {name for name in os.listdir(directory) if name.startswith(".quelmo_wav.")}

left = partial = bad = 0
for _ in range(runs):
    before = temporaries()
    ready, started = os.pipe()
    child = os.fork()
    if child == 0:
        os.write(started, b"!")
        while True:
            save_tone()
    os.read(ready, 1)
    os.close(ready)
    os.close(started)
    time.sleep(random.uniform(0, 3 * save_time))
    os.kill(child, signal.SIGKILL)
    os.waitpid(child, 0)
    new = temporaries() - before
    left += bool(new)
    partial += any(os.path.getsize(os.path.join(directory, name)) < len(reference) for name in new)
    try:
        with open(target, "rb") as f:
            bad += f.read() != reference
    except FileNotFoundError:
        bad += 1

at_end = len(temporaries())
# The next save, by a process new to the directory, which removes what the killed left.
next_save = subprocess.run([sys.executable, "-c", """
import ctypes, sys
save = ctypes.CDLL(sys.argv[1]).SaveSinWav
save.argtypes = [ctypes.c_char_p, ctypes.c_double, ctypes.c_double, ctypes.c_double]
save.restype = ctypes.c_int32
sys.exit(save(sys.argv[2].encode(), 440.0, 3.0, 0.4) != -1)
""", os.path.abspath(library), target])
with open(target, "rb") as f:
    bad += f.read() != reference
after_next = len(temporaries())
print(f"{runs} saves killed on {filesystem} (one save {save_time * 1000:.1f} ms): "
      f"{left} left a temporary file, {partial} of them partial; "
      f"target missing or not intact after {bad}; "
      f"{at_end} temporary files in the directory at the end, {after_next} after the next save")
sys.exit(1 if bad or after_next or next_save.returncode else 0)
EOF
done
