# SPDX-License-Identifier: MIT
# Sourced by the scripts that hear the library through a sound server.
# start_sound_server KIND WORK starts a private server of KIND, "pulseaudio",
# "pipewire" (PipeWire with its pulse server and WirePlumber, on a session bus of its
# own) or "pipewire-only" (the same without its pulse server), whose sink "capture" is a
# null sink and the default one, with its sockets and state under the directory WORK; it
# exports HOME and XDG_RUNTIME_DIR for its clients, and PULSE_SERVER for PulseAudio's (a
# user's own setting, which a client of PulseAudio takes first) or PIPEWIRE_RUNTIME_DIR for
# PipeWire's, whose pulse server listens where a client looks by default, as on a desktop. stop_sound_server ends it, with any other process whose pid a caller has
# added to sound_server_pids.
# The server's own process (PulseAudio's, or PipeWire's daemon) is sound_server_pid.
# start_pulse_server WORK and stop_pulse_server do the same for PulseAudio's own server,
# whose process is pulse_server_pid.

sound_server_pids=()
sound_server_pid=
pulse_server_pid=

# Polls COMMAND every 0.1 s for up to 10 s.
wait_for() {
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

start_sound_server() {
  local kind=$1 work=$2
  # The pulse server's folder made before any server or client starts: PipeWire's pulse
  # server and a first client (pactl below) would each make it, and PipeWire's fails
  # when the client's mkdir wins between its look and its own.
  mkdir -p "$work/home" "$work/run"
  mkdir -p -m 700 "$work/run/pulse"
  case $kind in
    pulseaudio) start_pulseaudio "$work" ;;
    pipewire) start_pipewire "$work" pulse ;;
    pipewire-only) start_pipewire "$work" ;;
    *) echo "unknown sound server: $kind" >&2; return 1 ;;
  esac
  export HOME=$work/home XDG_RUNTIME_DIR=$work/run
  if [ "$kind" = pulseaudio ]; then export PULSE_SERVER=unix:$work/native; else unset PULSE_SERVER; fi
  if [ "$kind" = pipewire-only ]; then
    wait_for bash -c 'pw-metadata 0 default.audio.sink | grep -q capture'
    return
  fi
  wait_for pactl info || return 1
  # PipeWire's sink appears once WirePlumber has set it up.
  wait_for bash -c 'pactl get-default-sink | grep -qx capture'
}

start_pulseaudio() {
  local work=$1
  cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
load-module module-null-sink sink_name=capture format=s16le rate=44100 channels=1 norewinds=1
set-default-sink capture
PA
  # A server of our own, also when run as root: no system mode, no pid file, no exit
  # while idle, its state under the work directory.
  # No memory shared with its clients: their samples come over the socket. Shared, a
  # player's blocks pass as they are through the null sink to a recorder of its monitor,
  # and when that player disconnects PulseAudio 16.1 takes them back on its main thread
  # while the sink's thread still lets go of them: a race in the server, whatever the
  # player, that aborts it ("Assertion ... failed at memblock.c"): seen once in 200 to
  # 1,200 players that came and went on a busy machine.
  HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home \
    pulseaudio -n -F "$work/server.pa" --daemonize=no --system=false --use-pid-file=false \
      --exit-idle-time=-1 --disallow-exit --disable-shm=yes --log-target=stderr >"$work/server.log" 2>&1 &
  pulse_server_pid=$! sound_server_pid=$!
  sound_server_pids+=($!)
}

start_pulse_server() { start_sound_server pulseaudio "$1"; }
stop_pulse_server() { stop_sound_server; }

# As a desktop runs it: the daemon at 48 kHz with its null sink as the graph's driver,
# WirePlumber linking streams to the default sink, and the pulse server as a client of
# the daemon (what pipewire-pulse is; with a second argument only), each with a
# configuration of its own.
start_pipewire() {
  local work=$1 pulse=${2:-}
  local spa_libs='context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}'
  cat >"$work/pipewire.conf" <<CONF
context.properties = { core.daemon = true core.name = pipewire-0 default.clock.rate = 48000 log.level = 1 }
$spa_libs
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = metadata args = { metadata.name = default } }
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver
               node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = adapter
      args = { factory.name = support.null-audio-sink node.name = capture
               node.description = capture media.class = Audio/Sink
               audio.position = [ MONO ] object.linger = true
               priority.driver = 30000 priority.session = 30000 node.group = null-sinks } }
]
CONF
  cat >"$work/wireplumber.conf" <<CONF
context.properties = { log.level = 1 wireplumber.script-engine = lua-scripting }
$spa_libs
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-session-manager }
]
wireplumber.components = [
    { name = libwireplumber-module-lua-scripting, type = module }
    { name = main.lua, type = config/lua }
    { name = policy.lua, type = config/lua }
]
CONF
  cat >"$work/pipewire-pulse.conf" <<CONF
context.properties = { log.level = 1 }
$spa_libs
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse args = { server.address = [ "unix:native" ] } }
]
CONF
  dbus-daemon --session --address="unix:path=$work/bus" --nofork --nopidfile >"$work/bus.log" 2>&1 &
  sound_server_pids+=($!)
  local env=(HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home XDG_STATE_HOME=$work/home
             PIPEWIRE_RUNTIME_DIR=$work/run DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus)
  env "${env[@]}" pipewire -c "$work/pipewire.conf" >"$work/server.log" 2>&1 &
  sound_server_pid=$!
  sound_server_pids+=($!)
  wait_for test -S "$work/run/pipewire-0"
  # WirePlumber 0.4 takes the Lua configuration above; from 0.5 on, only its own SPA-JSON
  # one, whose profile "policy" is the session's policy without any device monitor.
  local session_manager=(wireplumber -c "$work/wireplumber.conf")
  [[ $(wireplumber --version) == *"libwireplumber 0.4."* ]] || session_manager=(wireplumber --profile policy)
  env "${env[@]}" "${session_manager[@]}" >"$work/wireplumber.log" 2>&1 &
  sound_server_pids+=($!)
  if [ -n "$pulse" ]; then
    env "${env[@]}" pipewire -c "$work/pipewire-pulse.conf" >"$work/pulse.log" 2>&1 &
    sound_server_pids+=($!)
  fi
  export PIPEWIRE_RUNTIME_DIR=$work/run
}

stop_sound_server() {
  local pid
  for pid in "${sound_server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${sound_server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  sound_server_pids=()
}

# add_reference_sink [GROUP]: a second null sink, "reference", beside "capture", for a
# minimal client of the tests' own to sound into while the library sounds into "capture";
# on PipeWire, a node of the daemon's as "capture" is, in the node group GROUP:
# "null-sinks" (the default), capture's own, so that capture drives both in one graph,
# or another, so that it drives a graph of its own.
add_reference_sink() {
  local group=${1:-null-sinks}
  if [ -n "${PIPEWIRE_RUNTIME_DIR:-}" ]; then
    pw-cli create-node adapter "{ factory.name = support.null-audio-sink node.name = reference
      node.description = reference media.class = Audio/Sink audio.position = [ MONO ]
      node.group = $group priority.driver = 1
      object.linger = true }" >/dev/null || return 1
    wait_for bash -c 'pw-cli ls Node | grep -q "node.name = \"reference\""'
  else
    pactl load-module module-null-sink sink_name=reference format=s16le rate=44100 channels=1 \
      norewinds=1 >/dev/null
  fi
}

# log_pulse_underruns WORK: PulseAudio's own server, started on WORK, logs at debug level
# from now on, which names each stream that ran dry ("Implicit underrun of 'NAME'").
log_pulse_underruns() {
  pactl load-module module-cli-protocol-unix socket="$1/cli" >/dev/null &&
    python3 -c 'import socket, sys
with socket.socket(socket.AF_UNIX) as cli:
    cli.connect(sys.argv[1])
    cli.sendall(b"set-log-level 4\n")
    cli.settimeout(0.5)
    try:
        while cli.recv(4096):  # the prompt and the answer
            pass
    except socket.timeout:
        pass' "$1/cli"
}
