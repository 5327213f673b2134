#!/usr/bin/env bash
# A private PipeWire with its PulseAudio server (pipewire-pulse) and the
# same test devices as scripts/test-sound-server.sh, so the engine tests run
# against both servers.
#
#   test-pipewire-server.sh run CMD [ARGS...]  start it, run CMD against it,
#                                              stop it; CMD's exit code is
#                                              returned
#   test-pipewire-server.sh start              start it detached and print
#                                              the environment (shell exports)
#   test-pipewire-server.sh stop DIR           stop one started with "start"
#
# Where a program it needs is missing, "run" says which and ends with 77
# (CTest's skip code for these tests, see cmake/TonwiegeTesting.cmake),
# "start" with 1.  scripts/install-deps.sh installs them.
#
# Devices: playback sinks tw_sink_a and tw_sink_b (null sinks), recording
# sources tw_sine (440 Hz) and tw_sine2 (1000 Hz).  pipewire-pulse has no
# module-sine-source, so each tone is made by `sox` without end and read
# through a pipe source (module-pipe-source), which PipeWire's graph clock
# drains in real time.
#
# pipewire, wireplumber and pipewire-pulse run in their own 0700 runtime
# folder with their own home, configuration and state folders and a private
# D-Bus session bus (wireplumber wants one), so nothing of a user's desktop
# session is touched or seen.  wireplumber's device monitors (ALSA,
# Bluetooth, cameras) are switched off: the tests see only their own
# devices, never a real sound card of the machine.  With TW_KEEP_HOME=1 the
# command keeps the caller's HOME and XDG_CONFIG_HOME (as in
# test-sound-server.sh); the daemons keep their private ones regardless.
set -euo pipefail

# The tones: source name, frequency in Hz, description.
TONES=("tw_sine 440 Testton_440_Hz" "tw_sine2 1000 Testton_1000_Hz")

# Copies standard input to the file named first, at the byte rate given
# second, a tenth of a second ahead of real time.
PACER='
import os, sys, time
out = open(sys.argv[1], "wb", buffering=0)
rate = int(sys.argv[2])
chunk = rate // 100 // 4 * 4
start = time.monotonic()
sent = 0
while True:
    data = sys.stdin.buffer.read(chunk)
    if not data:
        break
    out.write(data)
    sent += len(data)
    ahead = sent / rate - (time.monotonic() - start) - 0.1
    if ahead > 0:
        time.sleep(ahead)
'

# Starts one background process of the server, its pid noted for the stop.
spawn() {
  local log=$1
  shift
  "$@" </dev/null >>"$TW_PULSE_BASE/$log" 2>&1 &
  echo $! >>"$TW_PULSE_BASE/pids"
  echo "$! $log" >>"$TW_PULSE_BASE/logs"
}

wait_for() { # wait_for TRIES COMMAND...: polls every 0.1 s
  local tries=$1 i
  shift
  for i in $(seq 1 "$tries"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

default_is() { # default_is sink|source NAME
  [ "$(pactl "get-default-$1" 2>/dev/null)" = "$2" ]
}

start_daemon() {
  local base
  base=$(mktemp -d "${TMPDIR:-/tmp}/tw-pipewire.XXXXXX")
  chmod 700 "$base"
  TW_PULSE_BASE="$base"
  mkdir -p "$base/runtime" "$base/home" "$base/config" "$base/daemon/home" \
    "$base/daemon/config/wireplumber/main.lua.d" \
    "$base/daemon/config/wireplumber/bluetooth.lua.d" \
    "$base/daemon/config/wireplumber/wireplumber.conf.d" "$base/daemon/state"
  chmod 700 "$base/runtime"
  : >"$base/pids"
  # The device monitors off.  wireplumber 0.4 (Debian 12) reads Lua files,
  # before 90-enable-all.lua, which starts whatever is still enabled;
  # wireplumber 0.5 (Debian 13) ignores those (with a warning) and takes the
  # features of its profile from wireplumber.conf.d.
  if wireplumber --version 2>/dev/null | grep -q 'libwireplumber 0\.4\.'; then
    cat >"$base/daemon/config/wireplumber/main.lua.d/51-tonwiege-tests.lua" <<'EOF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
EOF
    echo 'bluez_monitor.enabled = false' \
      >"$base/daemon/config/wireplumber/bluetooth.lua.d/51-tonwiege-tests.lua"
  else
    cat >"$base/daemon/config/wireplumber/wireplumber.conf.d/51-tonwiege-tests.conf" <<'EOF'
wireplumber.profiles = {
  main = {
    monitor.alsa = disabled
    monitor.alsa-midi = disabled
    monitor.bluez = disabled
    monitor.bluez-midi = disabled
    monitor.v4l2 = disabled
    monitor.libcamera = disabled
  }
}
EOF
  fi

  export XDG_RUNTIME_DIR="$base/runtime"
  export PULSE_SERVER="unix:$base/runtime/pulse/native"
  export PULSE_RUNTIME_PATH="$base/runtime/pulse"
  unset PULSE_COOKIE PIPEWIRE_RUNTIME_DIR PIPEWIRE_REMOTE DBUS_SESSION_BUS_ADDRESS || true

  # The daemons' own world: nothing of the caller's session reaches them.
  local bus="unix:path=$base/runtime/bus"
  local daemon_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE
    "HOME=$base/daemon/home" "XDG_CONFIG_HOME=$base/daemon/config"
    "XDG_STATE_HOME=$base/daemon/state" "XDG_DATA_HOME=$base/daemon/home/.local/share"
    "DBUS_SESSION_BUS_ADDRESS=$bus")
  spawn dbus.log "${daemon_env[@]}" dbus-daemon --session --nofork --nopidfile --address="$bus"
  wait_for 600 test -S "$base/runtime/bus" || true
  spawn pipewire.log "${daemon_env[@]}" pipewire
  wait_for 600 test -S "$base/runtime/pipewire-0" || true
  spawn wireplumber.log "${daemon_env[@]}" wireplumber
  spawn pipewire-pulse.log "${daemon_env[@]}" pipewire-pulse
  if ! wait_for 600 pactl info; then
    fail_start "pipewire-pulse does not answer"
    return 1
  fi

  pactl load-module module-null-sink sink_name=tw_sink_a \
    sink_properties=device.description=Testausgabe_A >/dev/null
  pactl load-module module-null-sink sink_name=tw_sink_b \
    sink_properties=device.description=Testausgabe_B >/dev/null
  local tone name frequency description
  for tone in "${TONES[@]}"; do
    read -r name frequency description <<<"$tone"
    mkfifo "$base/$name.pcm"
    # wireplumber 0.5 gives the device the user chose (the configured
    # default) the session priority 30000 plus its own, and lets a device
    # of a higher priority win over it: a pipe source has 50000 of its own,
    # so a device a test makes the default (a remapped source, priority 0)
    # never became it.  The tones get the priority of the other test devices.
    pactl load-module module-pipe-source "source_name=$name" "file=$base/$name.pcm" \
      format=s16le rate=44100 channels=2 \
      "source_properties='device.description=$description priority.session=0'" >/dev/null
    # No dither, so the tone is exact.  PipeWire 1.4's pipe source reads all
    # the pipe holds and drops what runs ahead of its clock, which cuts the
    # tone into pieces: the tone goes into the pipe in real time, a tenth
    # of a second ahead.  Opening the pipe waits for the source to read it.
    # Older PipeWire (Debian 12) reads the pipe at its own pace and wants it
    # full: there sox writes straight into it.
    if pipewire --version 2>/dev/null | grep -q 'libpipewire 0\.'; then
      sox -q -D -n -t raw -r 44100 -c 2 -b 16 -e signed "$base/$name.pcm" \
        synth sine "$frequency" vol -6dB </dev/null >/dev/null 2>>"$base/sox.log" &
    else
      python3 -c "$PACER" "$base/$name.pcm" 176400 < <(sox -q -D -n -t raw -r 44100 -c 2 \
        -b 16 -e signed - synth sine "$frequency" vol -6dB </dev/null 2>>"$base/sox.log") \
        >/dev/null 2>>"$base/sox.log" &
    fi
    echo $! >>"$base/feeder-pids"
  done
  # The defaults are set through wireplumber: once they read back, the
  # session manager runs and the devices are in place.
  pactl set-default-sink tw_sink_a
  pactl set-default-source tw_sine
  if ! wait_for 600 default_is sink tw_sink_a || ! wait_for 600 default_is source tw_sine; then
    fail_start "the test devices did not become the defaults"
    return 1
  fi
  if [ -z "${TW_KEEP_HOME:-}" ]; then
    export HOME="$base/home"
    export XDG_CONFIG_HOME="$base/config"
  fi
}

fail_start() {
  echo "test-pipewire-server: $1; logs follow" >&2
  local log
  for log in "$TW_PULSE_BASE"/*.log; do
    [ -s "$log" ] && { echo "== ${log##*/}" >&2; tail -n 20 "$log" >&2; }
  done
  stop_daemon "$TW_PULSE_BASE"
}

# Whether a process still runs: a child of this shell that ended stays a
# zombie until it is waited for.
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "${state:0:1}" != Z ]
}

stop_daemon() {
  local base=$1 pid
  [ -d "$base" ] || return 0
  # The tone makers first: a sox blocked in writing to a pipe nobody reads
  # would wait for ever for its end, so it is not asked to end.
  for pid in $(cat "$base/feeder-pids" 2>/dev/null); do
    kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  # A daemon that ended by itself (a crash) makes every later request of
  # the test fail: say which one, with the end of its log.
  local log
  if [ -f "$base/logs" ]; then
    while read -r pid log; do
      running "$pid" && continue
      echo "test-pipewire-server: ${log%.log} ended before the server was stopped; its log ends:" >&2
      tail -n 20 "$base/$log" >&2 || true
    done <"$base/logs"
  fi
  # The daemons, the bus last.
  if [ -f "$base/pids" ]; then
    for pid in $(tac "$base/pids"); do
      kill "$pid" 2>/dev/null || continue
      for _ in $(seq 1 50); do running "$pid" || break; sleep 0.05; done
      kill -9 "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
  fi
  rm -rf "$base"
}

# Prints what is missing to run the server; false then.
programs_present() {
  local program missing=()
  for program in pipewire wireplumber pipewire-pulse dbus-daemon pactl sox python3; do
    command -v "$program" >/dev/null 2>&1 || missing+=("$program")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "test-pipewire-server: not installed: ${missing[*]} (scripts/install-deps.sh)" >&2
  return 1
}

case "${1:-}" in
  run)
    shift
    [ $# -ge 1 ] || { echo "usage: $0 run CMD [ARGS...]" >&2; exit 2; }
    programs_present || exit 77
    start_daemon
    trap 'stop_daemon "$TW_PULSE_BASE"' EXIT
    trap 'exit 143' TERM INT
    set +e
    "$@"
    rc=$?
    set -e
    exit $rc
    ;;
  start)
    programs_present || exit 1
    start_daemon
    # Detach the daemons from this shell so they outlive the script.
    disown -a 2>/dev/null || true
    printf 'export XDG_RUNTIME_DIR=%q PULSE_SERVER=%q PULSE_RUNTIME_PATH=%q TW_PULSE_BASE=%q\n' \
      "$XDG_RUNTIME_DIR" "$PULSE_SERVER" "$PULSE_RUNTIME_PATH" "$TW_PULSE_BASE"
    ;;
  stop)
    [ -n "${2:-}" ] || { echo "usage: $0 stop DIR" >&2; exit 2; }
    stop_daemon "$2"
    ;;
  *)
    echo "usage: $0 run CMD [ARGS...] | start | stop DIR" >&2
    exit 2
    ;;
esac
