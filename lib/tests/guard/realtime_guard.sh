#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: realtime_guard.sh GUARD TONE_PLAYER
# The library's real-time threads never wait: with GUARD (realtime_guard.so) preloaded,
# TONE_PLAYER changes the tone every 20 ms for 5 s and then stops it, through a private
# PipeWire and then a private PulseAudio server; the library's calls to a lock, a wait, a
# sleep or the allocator on a thread under real-time scheduling must number 0, while its
# calls to feed the output on such a thread must not.
set -euo pipefail
guard=$1
player=$2
source "$(dirname "$0")/../pulse/pulse_server.sh"

work=$(mktemp -d)
cleanup() {
  stop_sound_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
failed=0

# Runs the player beside the server KIND and judges the guard's report.
check() {
  local kind=$1 report=$work/$1.report
  start_sound_server "$kind" "$work/$kind" || { echo "FAIL: $kind did not come up" >&2; return 1; }
  if ! timeout -k 5 30 env LD_PRELOAD="$guard" QUELMO_GUARD_REPORT="$report" "$player" 5 0.5 20; then
    echo "FAIL: the tone player failed through $kind" >&2
    stop_sound_server
    return 1
  fi
  stop_sound_server
  python3 - "$kind" "$report" <<'PY'
import sys
kind, path = sys.argv[1], sys.argv[2]
counts = {name: int(n) for name, n in (line.rsplit(" ", 1) for line in open(path).read().split("\n") if line)}
fed = counts.pop("fed", 0)
waits = {name: n for name, n in counts.items() if n}
print(f"{kind}: {fed} feeding calls on real-time threads;",
      "no lock, wait, sleep or allocation" if not waits else
      "but " + ", ".join(f"{n} x {name}" for name, n in sorted(waits.items())))
sys.exit(1 if waits or not fed else 0)
PY
}

check pipewire-only || failed=1
check pulseaudio || failed=1
[ "$failed" = 0 ] || { echo "FAIL: the library waits on a real-time thread" >&2; exit 1; }
