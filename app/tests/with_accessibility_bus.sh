#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command as a desktop with a screen reader would run it: on a private X server
# and a private session bus on which the accessibility bus has been started, with Qt's
# accessibility asked to stay on.
set -eu
dir=$(mktemp -d)
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb"; rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/runtime"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
tries=0
until [ -s "$dir/display" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 200 ] || { cat "$dir/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
DISPLAY=:$(cat "$dir/display") XDG_RUNTIME_DIR="$dir/runtime" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  dbus-run-session -- sh -c '
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
    exec "$@"' sh "$@"
