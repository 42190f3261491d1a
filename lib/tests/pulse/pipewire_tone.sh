#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: pipewire_tone.sh MEASURE_TONE TONE_PLAYER
# Where PipeWire runs without its pulse server, TONE_PLAYER's tone still sounds, through
# the library's own PipeWire stream (its node is in the graph while it plays): it is
# recorded from the null sink with PipeWire's own recorder and MEASURE_TONE checks its
# pitch and level (recorded through two resamplers, 44.1 to 48 kHz and back, by a
# recorder that may lose a block on a busy machine: checked on 1.4 s of the tone, the
# best of three stretches apart). With PipeWire's pulse server running too, it still takes
# PipeWire's own way. Beside PulseAudio, a PipeWire without any sink is passed over:
# the tone goes through PulseAudio at once, and so it does through PipeWire's pulse server
# where PULSE_SERVER names it. A mixer lists the stream by the player's name, icon and
# role. Then, with no sound server at all, a play fails at once with "No such device" and
# nothing else is printed.
set -euo pipefail
measure=$1
player=$2
source "$(dirname "$0")/pulse_server.sh"

work=$(mktemp -d)
recorder_pid=
cleanup() {
  [ -z "$recorder_pid" ] || kill "$recorder_pid" 2>/dev/null || true
  stop_sound_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() {
  echo "FAIL: $*" >&2
  cat "$work"/*.log >&2 || true
  exit 1
}

start_sound_server pipewire-only "$work" || fail "PipeWire did not come up"
pw-record --target capture -P stream.capture.sink=true --rate 44100 --channels 1 --format s16 \
  "$work/recording.wav" 2>"$work/recorder.log" &
recorder_pid=$!
sleep 1
# The player as a program that names its icon runs it.
icon=org.orvessa.Orvessa
named_player=(env "PULSE_PROP_application.icon_name=$icon" "$player")
# The library's own node in the graph, not one that a pulse server made for its client,
# named for a mixer.
has_own_stream() {
  pw-dump | python3 -c 'import json, sys
nodes = [(o.get("info") or {}).get("props") or {} for o in json.load(sys.stdin)]
named = {"application.name": "tone_player", "application.icon-name": "'$icon'", "media.role": "Music"}
sys.exit(not any(p.get("node.name") == "quelmo_wav" and "client.api" not in p and
                 all(p.get(key) == value for key, value in named.items()) for p in nodes))'
}
# Waits a few seconds, while the tone plays, for that node to show.
own_stream_shows() {
  local deadline=$((SECONDS + 5))
  until has_own_stream; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
timeout -k 5 20 "${named_player[@]}" 5 &
player_pid=$!
own_stream_shows || fail "the tone does not go through the library's PipeWire stream, named for a mixer"
wait "$player_pid" || fail "the tone player failed"
sleep 0.5
kill -INT "$recorder_pid"
wait "$recorder_pid" || true
recorder_pid=
python3 - "$work/recording.wav" "$work" <<'PY'
import sys, wave
frames = wave.open(sys.argv[1]).readframes(1 << 30)
rate = 44100
for k, start in enumerate((1.4, 2.8, 4.2)):  # the tone runs from about 1 s to 6 s
    with open(f"{sys.argv[2]}/stretch{k}.raw", "wb") as out:
        out.write(frames[2 * int(start * rate): 2 * int((start + 1.4) * rate)])
PY
measured=
for k in 0 1 2; do
  if python3 "$measure" "$work/stretch$k.raw"; then measured=1; break; fi
done
[ -n "$measured" ] || fail "the recorded tone is wrong"
stop_sound_server

# With its pulse server running too, the library still takes PipeWire's own way.
start_sound_server pipewire "$work/pp" || fail "PipeWire with its pulse server did not come up"
timeout -k 5 20 "${named_player[@]}" 2 2 &
player_pid=$!
own_stream_shows || fail "beside PipeWire's pulse server, the tone does not go through the library's own stream"
wait "$player_pid" || fail "the tone player failed beside PipeWire's pulse server"
# Named by PULSE_SERVER, the pulse server carries it, and lists it for a mixer.
has_named_pulse_stream() {
  pactl list sink-inputs | python3 -c 'import sys
text = sys.stdin.read()
sys.exit(not all(f"{key} = \"{value}\"" in text for key, value in
                 (("application.name", "tone_player"), ("application.icon_name", "'$icon'"), ("media.role", "music"))))'
}
PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native timeout -k 5 20 "${named_player[@]}" 2 &
player_pid=$!
wait_for has_named_pulse_stream || fail "with PULSE_SERVER set, the tone does not go through that server, named"
! has_own_stream || fail "with PULSE_SERVER set, the tone goes through the library's PipeWire stream too"
wait "$player_pid" || fail "the tone player failed through PipeWire's pulse server"
stop_sound_server

# A PipeWire with no sink to play to (one run for screen sharing only) beside PulseAudio:
# the tone goes through PulseAudio, without a wait for PipeWire to link it anywhere.
start_sound_server pulseaudio "$work/pa" || fail "PulseAudio did not come up"
pulse=$PULSE_SERVER
start_sound_server pipewire-only "$work/pw" || fail "PipeWire did not come up"
sink=$(pw-cli ls Node | awk '/id [0-9]+,/ { id = $2 } /node.name = "capture"/ { print id + 0 }')
pw-cli destroy "$sink" >/dev/null || fail "PipeWire's sink could not be taken away"
has_pulse_stream() { [ -n "$(PULSE_SERVER=$pulse pactl list short sink-inputs)" ]; }
start=$(date +%s%N)
PULSE_SERVER=$pulse timeout -k 5 20 "$player" 1 &
player_pid=$!
wait_for has_pulse_stream || fail "beside a PipeWire without a sink, the tone does not go through PulseAudio"
wait "$player_pid" || fail "the tone player failed beside a PipeWire without a sink"
took=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$took" -lt 2900 ] || fail "a 1 s tone beside a PipeWire without a sink took $took ms"
stop_sound_server

# Nothing answers now, and nothing starts: no server may be spawned.
start=$(date +%s%N)
if PULSE_SERVER=unix:$work/none "$player" 1 2>"$work/nothing.err"; then fail "a play without any output succeeded"; fi
took=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$(cat "$work/nothing.err")" = "PlaySinWav(440, 1, 0.4): No such device" ] ||
  fail "without any output, stderr holds: $(cat "$work/nothing.err")"
[ "$took" -lt 1000 ] || fail "the play without any output took $took ms"
echo "PipeWire alone: the tone sounds; with its pulse server: still its own stream;" \
  "beside PulseAudio without a sink: through PulseAudio;" \
  "nothing at all: ENODEV in $took ms, stderr quiet"
