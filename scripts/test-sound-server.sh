#!/usr/bin/env bash
# A private PulseAudio daemon with known test devices.
#
#   test-sound-server.sh run CMD [ARGS...]  start it, run CMD against it, stop it;
#                                           CMD's exit code is returned
#   test-sound-server.sh start              start it detached and print the
#                                           environment (shell exports) to use it
#   test-sound-server.sh stop DIR           stop one started with "start"
#
# Devices: playback sinks tw_sink_a and tw_sink_b (null sinks), recording
# sources tw_sine (440 Hz sine, the known tone) and tw_sine2 (1000 Hz).
# The daemon lives in its own 0700 runtime folder with its own HOME, so it
# works as root as well and never touches a user's sound server.  With
# TW_KEEP_HOME=1 the command keeps the caller's HOME and XDG_CONFIG_HOME
# (used to run the program itself against the private server).
set -euo pipefail

start_daemon() {
  local base
  base=$(mktemp -d "${TMPDIR:-/tmp}/tw-pulse.XXXXXX")
  chmod 700 "$base"
  mkdir -p "$base/runtime" "$base/home" "$base/config"
  chmod 700 "$base/runtime"
  export XDG_RUNTIME_DIR="$base/runtime"
  if [ -z "${TW_KEEP_HOME:-}" ]; then
    # Tests get their own home and settings folder too.
    export HOME="$base/home"
    export XDG_CONFIG_HOME="$base/config"
  fi
  export PULSE_SERVER="unix:$base/runtime/pulse/native"
  export PULSE_RUNTIME_PATH="$base/runtime/pulse"
  unset PULSE_COOKIE DBUS_SESSION_BUS_ADDRESS || true
  TW_PULSE_BASE="$base"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=no --log-target=file:"$base/pulse.log" \
    -L module-native-protocol-unix \
    -L "module-null-sink sink_name=tw_sink_a sink_properties=device.description=Testausgabe_A" \
    -L "module-null-sink sink_name=tw_sink_b sink_properties=device.description=Testausgabe_B" \
    -L "module-sine-source source_name=tw_sine rate=44100 frequency=440" \
    -L "module-sine-source source_name=tw_sine2 rate=44100 frequency=1000" \
    </dev/null >/dev/null 2>&1 &
  TW_PULSE_PID=$!
  echo "$TW_PULSE_PID" > "$base/pid"
  local i
  for i in $(seq 1 600); do
    if pactl info >/dev/null 2>&1; then
      pactl set-default-source tw_sine >/dev/null
      pactl set-default-sink tw_sink_a >/dev/null
      return 0
    fi
    if ! kill -0 "$TW_PULSE_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "test-sound-server: PulseAudio did not start; log follows" >&2
  cat "$base/pulse.log" >&2 || true
  stop_daemon "$base"
  return 1
}

stop_daemon() {
  local base=$1 pid
  pid=$(cat "$base/pid" 2>/dev/null || true)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$base"
}

case "${1:-}" in
  run)
    shift
    [ $# -ge 1 ] || { echo "usage: $0 run CMD [ARGS...]" >&2; exit 2; }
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
    start_daemon
    # Detach the daemon from this shell so it outlives the script.
    disown "$TW_PULSE_PID" 2>/dev/null || true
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
