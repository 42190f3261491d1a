#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: kill-test.sh [-l LIBRARY] [-n RUNS] [DIRECTORY...]
# Kills saves at random and counts what they leave (scripts/measure/kill_test.py): each run
# starts a process that saves a 3 s tone over and over to the same file, kills it with
# SIGKILL at a random moment within its first three saves after the first, and then
# looks at the directory: the temporary files the killed save left (partial ones:
# shorter than the file), and whether the file is intact. At the end one more save, by
# a new process, must leave no temporary file behind.
# LIBRARY defaults to build/lib/libquelmo_wav.so (built if missing), RUNS to 600, the
# directories to a scratch folder on the build's disk and one on /dev/shm (tmpfs).
set -euo pipefail
cd "$(dirname "$0")/../.."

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
  cmake --preset dev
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

status=0
for directory in "${directories[@]}"; do
  filesystem=$(findmnt -n -o FSTYPE -T "$directory" | head -n 1)
  python3 scripts/measure/kill_test.py "$runs" "$directory" "$filesystem" \
    python3 scripts/measure/kill_test.py --saver "$library" || status=1
done
exit $status
