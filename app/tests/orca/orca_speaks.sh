#!/bin/sh
# SPDX-License-Identifier: MIT
# Drives Orvessa with the keys a blind user would press while the Orca screen reader
# runs, and prints what Orca had spoken after each step, as speech-dispatcher received
# it. Everything runs in a PID namespace of its own (Orca will not start while it sees
# another Orca of the same user) on a private X server, session bus and accessibility
# bus; speech goes to speech-dispatcher's dummy output, and the tone to SDL's disk
# driver, or to nothing for the step whose tone cannot start.
#   orca_speaks.sh ORVESSA   (ORCA_SPEAKS_KEEP=1 keeps the logs in the temporary folder)
set -eu
[ "${ORCA_SPEAKS_INSIDE:-}" = 1 ] || exec unshare --pid --fork --mount-proc env ORCA_SPEAKS_INSIDE=1 sh "$0" "$@"
orvessa=$1
dir=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; [ -n "${ORCA_SPEAKS_KEEP:-}" ] || rm -rf "$dir"' EXIT
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$dir/speechd" && chmod 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
until [ -s "$dir/display" ]; do sleep 0.05; done
export DISPLAY=:$(cat "$dir/display")

# The output module writes each text it is given to speak as a line of $dir/spoken.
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
export SPEECHD_ADDRESS="unix_socket:$dir/speechd.sock"

exec dbus-run-session -- sh -c '
  set -eu
  dir=$1 orvessa=$2
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
  speech-dispatcher -s -t 0 -C "$dir/speechd" -c unix_socket -S "$dir/speechd.sock" 2>"$dir/speechd.err" &
  sleep 1
  gsettings set org.gnome.desktop.interface toolkit-accessibility true 2>/dev/null || true
  orca --replace >"$dir/orca.log" 2>&1 &
  sleep 4
  said() {  # what speech-dispatcher was asked to say since the last call
    sleep 2
    [ -e "$dir/spoken" ] || : >"$dir/spoken"
    tail -n +$((${heard:-0} + 1)) "$dir/spoken" | tr "\n" "|"
    heard=$(wc -l <"$dir/spoken")
    echo
  }
  step() {  # name, then xdotool key names
    name=$1; shift
    for key in "$@"; do xdotool key --window "$window" "$key"; sleep 0.3; done
    printf "%s: " "$name"; said
  }
  start() {  # Orvessa, with the given environment, as the focused window
    env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PATH="$dir/bin:$PATH" "$@" "$orvessa" &
    orvessa_pid=$!
    sleep 2
    window=$(xdotool search --name "^Orvessa\$" | head -1)
    xdotool windowfocus "$window"
    printf "focus the window: "; said
  }
  mkdir "$dir/bin"  # a web opener that exists but cannot open the page
  printf "#!/bin/sh\nexit 3\n" >"$dir/bin/xdg-open" && chmod +x "$dir/bin/xdg-open"
  start SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
  step "Tab, six times" Tab Tab Tab Tab Tab Tab
  step "Shift+Tab" shift+Tab
  step "Enter on Volume up" Return
  step "space" space
  step "h" h
  step "g" g
  step "f" f
  step "j, four times" j j j j
  step "space" space
  step "w with a failing web opener" w
  step "Escape" Escape
  kill "$orvessa_pid"; sleep 1
  echo "-- no sound output:"
  start SDL_AUDIODRIVER=dummy_none
  step "space with no sound output" space
  kill "$orvessa_pid"
' sh "$dir" "$orvessa"
