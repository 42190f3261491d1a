#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: pipewire_rtkit.sh TONE_PLAYER
# As on a desktop: the player's process has no right to real-time scheduling of its own
# (no CAP_SYS_NICE, no RLIMIT_RTPRIO), and RTKit, on the system bus, grants it. Through
# PipeWire, the thread that renders the player's blocks must then run real-time; without
# it, the graph's short cycle is missed on a busy machine.
set -euo pipefail
here=$(dirname "$0")
player=$1
source "$here/pulse_server.sh"

work=$(mktemp -d)
trap 'stop_sound_server; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
start_sound_server pipewire-only "$work" ||
  { echo "PipeWire did not come up" >&2; cat "$work"/*.log >&2; exit 1; }

# A system bus of the test's own, with RTKit and polkit (which RTKit asks) on it, as root
# runs them on a desktop; polkit connects as a user of its own.
chmod 711 "$work"
cat >"$work/system-bus.conf" <<CONF
<busconfig>
  <listen>unix:path=$work/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/></policy>
</busconfig>
CONF
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system_bus
dbus-daemon --config-file="$work/system-bus.conf" --nofork --nopidfile >"$work/system-bus.log" 2>&1 &
sound_server_pids+=($!)
wait_for test -S "$work/system_bus"
/usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
sound_server_pids+=($!)
/usr/libexec/rtkit-daemon --no-canary >"$work/rtkit.log" 2>&1 &
sound_server_pids+=($!)
has_owner() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    "string:$1" | grep -q "boolean true"
}
wait_for has_owner org.freedesktop.PolicyKit1 || { echo "polkit did not come up" >&2; exit 1; }
wait_for has_owner org.freedesktop.RealtimeKit1 || { echo "RTKit did not come up" >&2; exit 1; }

without_rights=(setpriv --bounding-set -sys_nice prlimit --rtprio=0:0)
if "${without_rights[@]}" chrt -f 1 true 2>/dev/null; then
  echo "the player would have real-time rights of its own here" >&2
  exit 1
fi

"${without_rights[@]}" "$player" 3 &
player_pid=$!
sound_server_pids+=($!)  # ended with the servers, if it still runs
# The graph's thread starts with the stream, once the session manager has linked it.
realtime() { ps -L -o cls= -p "$player_pid" | grep -qE 'RR|FF'; }
if ! wait_for realtime; then
  echo "no thread of the player runs real-time:" >&2
  ps -L -o tid,cls,rtprio,ni,comm -p "$player_pid" >&2 || true
  exit 1
fi
echo "the player's threads:"
ps -L -o tid,cls,rtprio,ni,comm -p "$player_pid"
wait "$player_pid"
