#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The listening report: installs what is missing, builds the library (Release), starts
# a private sound server, plays the listening scenarios through the library while
# recording the server's null sink, and prints per scenario the click measure, dropouts,
# call-to-sound latency, pitch and level errors; beside the library, a minimal client of
# the tests' own sounds a steady tone into a sink of its own, to tell the machine's
# dropouts from the player's.
# Usage: listen.sh [--windows] [--server pulseaudio|pipewire] [--load [HOGS]]
#                  [--apart] [--calls] [SCENARIO]
#   --server: PulseAudio's own server (the default), or PipeWire with its pulse server;
#   --load runs HOGS CPU hogs at nice 0 meanwhile (stress-ng; twice as many as cores
#   unless told);
#   --apart: through PipeWire, the reference's sink is driven in a graph of its own, so
#   that nothing holds the library's graph at a short cycle (the recorder keeps it
#   running at its default cycle, as another program playing would);
#   --calls prints every call's latency, and how long each tone was heard against its
#   start's and stop's spacing;
#   SCENARIO: those whose names hold it; the long ones ("changes and hold", "start after
#   5 s", "start after a minute") only when named;
#   --windows plays the same scenarios through the Windows build under Wine, over Wine's
#   PulseAudio driver, with a yardstick: a minimal client of the test's own, queued as
#   deep as the library's output, sounding all along into a sink of its own, and last
#   the held note's tone ("reference hold"); they start once Wine's server has saved the
#   session's registry, and again what the library's opening of its output wrote to it,
#   and a dropout at a later save is the machine's.
#   It uses the 32-bit build, which ships, where this machine runs 32-bit code; the
#   64-bit build otherwise.
# With LISTEN_KEEP=DIR the recording, the calls and the server's timing reports (sample 0's
# time as each told it) are kept in DIR.
set -euo pipefail
cd "$(dirname "$0")/../.."
windows=
options=()
measures=()
while :; do
  case "${1:-}" in
    --windows) windows=1; shift ;;
    --server) options+=(--server "$2"); shift 2 ;;
    --apart) options+=(--reference-apart); shift ;;
    --calls) measures+=(--calls); shift ;;
    --load)
      options+=(--load)
      shift
      if [[ "${1:-}" =~ ^[0-9]+$ ]]; then options+=("$1"); shift; fi ;;
    *) break ;;
  esac
done

if [ -n "$windows" ]; then
  bash scripts/install-deps.sh --windows >&2
  source scripts/lib/wine-session.sh
  bits=$(heard_windows_bits)
  loader=$(wine_loader "$bits")
  build=build-win$bits
  cmake --preset win$bits >/dev/null
  cmake --build $build -j "$(nproc)" --target listen_driver wasapi_reference >/dev/null
  work=$(mktemp -d)
  trap 'stop_wine_session; rm -rf "$work"' EXIT
  start_wine_session "$work"
  echo "$($loader --version), $build"
  bash lib/tests/pulse/pulse_listen.sh "${options[@]}" --windows-reference "$loader" $build/bin/wasapi_reference.exe \
    "$loader" $build/bin/listen_driver.exe \
    --only "${1:-}" ${LISTEN_KEEP:+--keep "$LISTEN_KEEP"} "${measures[@]}"
  exit
fi

bash scripts/install-deps.sh --tests >&2
source scripts/measure/build.sh
build_measurement_targets listen_driver reference_client
exec bash lib/tests/pulse/pulse_listen.sh "${options[@]}" --reference build-listen/lib/tests/pulse/reference_client \
  build-listen/lib/tests/pulse/listen_driver \
  --only "${1:-}" ${LISTEN_KEEP:+--keep "$LISTEN_KEEP"} "${measures[@]}"
