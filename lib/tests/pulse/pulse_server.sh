# SPDX-License-Identifier: MIT
# Sourced by the scripts that hear the library through PulseAudio. start_pulse_server
# WORK starts a private server whose default sink is the null sink "capture" (s16le,
# mono, 44100 Hz), its socket and state under the directory WORK, and exports
# PULSE_SERVER, HOME and XDG_RUNTIME_DIR for its clients. stop_pulse_server ends it.

pulse_server_pid=

# Polls COMMAND every 0.1 s for up to 10 s.
wait_for() {
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

start_pulse_server() {
  local work=$1
  cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
load-module module-null-sink sink_name=capture format=s16le rate=44100 channels=1 norewinds=1
set-default-sink capture
PA
  # A server of our own, also when run as root: no system mode, no pid file, no exit
  # while idle, its state under the work directory.
  mkdir -p "$work/home"
  HOME=$work/home XDG_RUNTIME_DIR=$work/home XDG_CONFIG_HOME=$work/home \
    pulseaudio -n -F "$work/server.pa" --daemonize=no --system=false --use-pid-file=false \
      --exit-idle-time=-1 --disallow-exit --log-target=stderr >"$work/server.log" 2>&1 &
  pulse_server_pid=$!
  export PULSE_SERVER=unix:$work/native HOME=$work/home XDG_RUNTIME_DIR=$work/home
  wait_for pactl info
}

stop_pulse_server() {
  [ -n "$pulse_server_pid" ] || return 0
  kill "$pulse_server_pid" 2>/dev/null || true
  wait "$pulse_server_pid" 2>/dev/null || true
  pulse_server_pid=
}
