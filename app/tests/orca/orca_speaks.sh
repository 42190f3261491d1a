#!/bin/sh
# SPDX-License-Identifier: MIT
# Drives Orvessa with the keys a blind user presses while the Orca screen reader runs,
# and checks what Orca speaks at each step, as its speech server was asked to speak it;
# prints the words of every step. Everything runs in a PID namespace of its own (Orca
# will not start while it sees another Orca of the same user) on a private X server,
# session bus and accessibility bus. Speech goes to speech-dispatcher, kept in the
# foreground, whose output module only writes each text down; the tone goes to SDL's
# disk driver (into a file: newer SDL refuses /dev/null), or to nothing for the step
# whose tone cannot start.
#   orca_speaks.sh ORVESSA   (ORCA_SPEAKS_KEEP=1 keeps the logs in the temporary folder)
set -eu
case "${ORCA_SPEAKS_STAGE:-}" in
'') exec unshare --pid --fork --mount-proc env ORCA_SPEAKS_STAGE=namespace sh "$0" "$@" ;;
namespace)
  dir=$(mktemp -d)
  xvfb=
  trap '[ -z "$xvfb" ] || kill "$xvfb"; if [ -n "${ORCA_SPEAKS_KEEP:-}" ]; then echo "logs in $dir" >&2; else rm -rf "$dir"; fi' EXIT
  export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$dir/speechd" "$dir/bin" && chmod 700 "$XDG_RUNTIME_DIR"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  until [ -s "$dir/display" ]; do sleep 0.05; done
  # The output module writes each text it is given as a line of $dir/spoken; its sound
  # goes to ALSA's null device.
  cat >"$dir/speechd/speechd.conf" <<CONF
LogLevel 3
LogDir "$dir"
AddModule "writer" "sd_generic" "$dir/speechd/writer.conf"
DefaultModule writer
AudioOutputMethod "alsa"
AudioALSADevice "null"
CONF
  cat >"$dir/speechd/writer.conf" <<CONF
GenericExecuteSynth "printf '%s\\\\n' \\"\\\$DATA\\" >> $dir/spoken"
GenericStripPunctChars ""
AddVoice "en" "MALE1" "writer"
CONF
  : >"$dir/spoken"
  # A web opener that exists but cannot open the page.
  printf '#!/bin/sh\nexit 3\n' >"$dir/bin/xdg-open" && chmod +x "$dir/bin/xdg-open"
  DISPLAY=:$(cat "$dir/display") SPEECHD_ADDRESS="unix_socket:$dir/speechd.sock" ORCA_SPEAKS_STAGE=session \
    ORCA_SPEAKS_DIR=$dir dbus-run-session -- sh "$0" "$@" 2>"$dir/session.log"
  exit ;;
esac

orvessa=$1 dir=$ORCA_SPEAKS_DIR heard=0 failed=0
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
speech-dispatcher -s -t 0 -C "$dir/speechd" -c unix_socket -S "$dir/speechd.sock" &
until [ -S "$dir/speechd.sock" ]; do sleep 0.1; done
orca --replace >"$dir/orca.log" 2>&1 &

# Waits up to 30 s for a spoken line that contains the expected words, then until the
# speech has been quiet for a second; prints the step's name and all it spoke.
hear() {
  name=$1 expected=$2 tries=0
  until tail -n +$((heard + 1)) "$dir/spoken" | grep -qF -- "$expected"; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || break
    sleep 0.1
  done
  lines=-1
  while [ "$(wc -l <"$dir/spoken")" != "$lines" ]; do lines=$(wc -l <"$dir/spoken"); sleep 1; done
  spoken=$(tail -n +$((heard + 1)) "$dir/spoken" | head -n $((lines - heard)) | tr '\n' '|')
  heard=$lines
  if printf '%s' "$spoken" | grep -qF -- "$expected"; then
    printf '%s: %s\n' "$name" "$spoken"
  else
    printf '%s: %s   FAILED: "%s" was not spoken\n' "$name" "$spoken" "$expected"
    failed=1
  fi
}

# Keys, as the keyboard gives them to the focused window, then the words expected
# among what Orca speaks.
step() {
  name=$1 expected=$2
  shift 2
  for key in "$@"; do xdotool key "$key"; done
  hear "$name" "$expected"
}

# Orvessa, with the given environment, as the focused window.
start() {
  env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PATH="$dir/bin:$PATH" "$@" "$orvessa" &
  orvessa_pid=$!
  window=
  until [ -n "$window" ]; do sleep 0.1; window=$(xdotool search --onlyvisible --name '^Orvessa$' 2>/dev/null | head -1); done
  xdotool windowfocus "$window"
  hear "focus the window" "Play push button"
}

hear "Orca starts" "Screen reader on"
start SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/tone.raw"
step "Tab" "Stop push button" Tab
step "Tab, five times more" "Volume down push button" Tab Tab Tab Tab Tab
step "Shift+Tab" "Volume up push button" shift+Tab
step "Enter on Volume up" "Volume 59 percent" Return
step "space" "Playing" space
step "h" "Note A sharp" h
step "g" "Base frequency 441 hertz" g
step "f" "Volume 79 percent" f
step "j, four times" "Octave plus 3" j j j j
step "space" "Stopped" space
step "w with a failing web opener" "The web page could not be opened" w
kill "$orvessa_pid"
wait "$orvessa_pid" || true
start SDL_AUDIODRIVER=none
step "space with no sound output" "Not playing: No sound output" space
kill "$orvessa_pid"
exit $failed
