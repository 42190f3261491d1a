#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: pulse_listen.sh [--server pulseaudio|pipewire] [--load [HOGS]] [--reference CLIENT]
#                        [--windows-reference LOADER EXE] [--reference-apart] [--underruns]
#                        DRIVER [listen.py options...]
# Starts a private sound server (PulseAudio's own unless told) and has listen.py record
# and measure DRIVER's scenarios through it. With --load, HOGS CPU hogs (twice as many as
# cores unless told) run at nice 0 meanwhile (stress-ng). With --underruns, PulseAudio's
# server logs at debug level, which names each stream that ran dry. With --reference, CLIENT (reference_client) sounds
# a steady 1 kHz tone into a second null sink all along, the way the library's output
# plays (through PipeWire, a stream of its own in the graph), and listen.py records it
# too, to tell the machine's dropouts from the player's; through PipeWire the daemon
# logs each cycle a node missed, and the reference's sink is driven with the capture sink,
# in one graph, which the reference then holds at its short cycle; with
# --reference-apart, in a graph of its own, so that the capture sink's cycle is what the
# library and the recorder alone make it (the recorder's is the graph's default cycle).
# With --windows-reference, LOADER (Wine) runs EXE (wasapi_reference.exe) as that client.
set -euo pipefail
here=$(dirname "$0")
server=pulseaudio
load=
reference=
windows_reference=()
reference_graph=null-sinks
underruns=
while :; do
  case "${1:-}" in
    --server) server=$2; shift 2 ;;
    --load)
      load=$((2 * $(nproc)))
      shift
      if [[ "${1:-}" =~ ^[0-9]+$ ]]; then load=$1; shift; fi ;;
    --reference) reference=$2; shift 2 ;;
    --windows-reference) windows_reference=("$2" "$3"); shift 3 ;;
    --reference-apart) reference_graph=reference; shift ;;
    --underruns) underruns=1; shift ;;
    *) break ;;
  esac
done
source "$here/pulse_server.sh"

work=$(mktemp -d)
cleanup() {
  stop_sound_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
start_sound_server "$server" "$work" ||
  { echo "the $server server did not come up" >&2; cat "$work"/*.log >&2; exit 1; }

options=()
if [ -n "$reference" ] || [ ${#windows_reference[@]} -gt 0 ]; then
  add_reference_sink "$reference_graph" || { echo "no reference sink" >&2; exit 1; }
  api=pulse
  if [ "$server" != pulseaudio ]; then
    api=pipewire
    # Warnings and notes: among them "client too slow", for each cycle a node missed,
    # stamped on the monotonic clock.
    pw-metadata -n settings 0 log.level 3 >/dev/null
    options+=(--server-log "$work/server.log")
  fi
  if [ -n "$reference" ]; then
    "$reference" $api play reference 1000 0.4 3600 &
  else
    PULSE_SINK=reference "${windows_reference[@]}" 1000 0.4 3600 &
  fi
  sound_server_pids+=($!)
  if [ ${#windows_reference[@]} -gt 0 ]; then
    # Wine's server saves a changed registry at the next of its 30 s ticks, and holds
    # every client meanwhile, their sound's feeding too: some 20 ms for the 3 MB of a
    # prefix just made. Each process that opens an output writes to it (the sinks'
    # entries), so a save follows each within 30 s: listen.py starts the scenarios once
    # the session's boot, the reference and the driver's opening have been saved, and a
    # dropout at a later save is the machine's.
    : >"$work/registry-saves"  # there before listen.py looks
    /usr/bin/python3 "$here/registry_saves.py" "$WINEPREFIX" >"$work/registry-saves" &
    sound_server_pids+=($!)
    options+=(--registry-saves "$work/registry-saves")
  fi
  options+=(--reference reference.monitor)
fi
# Through PipeWire the recorder would set the graph's cycle (recorder.py): it keeps the
# graph's default one instead. PulseAudio's own server tells when its sink plays what is
# recorded.
if [ "$server" = pulseaudio ]; then options+=(--timing-reports); else options+=(--desktop-cycle); fi
if [ -n "$underruns" ] && [ "$server" = pulseaudio ]; then
  log_pulse_underruns "$work" || { echo "the server's log level could not be set" >&2; exit 1; }
  options+=(--server-log "$work/server.log")
fi
if [ -n "$load" ]; then
  stress-ng --cpu "$load" --timeout 3600 >/dev/null 2>&1 &
  sound_server_pids+=($!)
  echo "load: stress-ng --cpu $load at nice 0, on $(nproc) cores"
fi
echo "server: $server"
/usr/bin/python3 "$here/listen.py" "$@" "${options[@]}"
