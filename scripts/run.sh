#!/usr/bin/env bash
# Installs what building and running need (nothing for the tests), builds
# and starts Tonwiege.  When no sound server answers, a private one with test
# devices is started first; when there is no session bus either, a private
# one too.  Whatever this script starts is stopped when the program ends,
# also on Strg+C.  Without a display the program runs offscreen.
#
# TW_BUILD_DIR names the build folder; TW_RUN_NO_BUILD=1 starts what is
# there without installing or building.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${TW_RUN_NO_BUILD:-}" ]; then
  bash scripts/install-deps.sh run
  # A new build folder gets the program only; one made by the test command
  # keeps its tests.
  TW_BUILD_TESTING=$([ -f "${TW_BUILD_DIR:-build}/build.ninja" ] || echo OFF) \
    TW_BUILD_TARGET=tonwiege bash scripts/build.sh
fi
BUILD_DIR=${TW_BUILD_DIR:-build}
program=$(cd "$BUILD_DIR" && pwd)/tonwiege
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting Tonwiege offscreen (QT_QPA_PLATFORM=offscreen)." >&2
  export QT_QPA_PLATFORM=offscreen
fi
if pactl info >/dev/null 2>&1; then
  exec "$program" "$@"
fi

if command -v pulseaudio >/dev/null 2>&1; then
  server=scripts/test-sound-server.sh
elif command -v pipewire-pulse >/dev/null 2>&1 && command -v sox >/dev/null 2>&1; then
  server=scripts/test-pipewire-server.sh
else
  echo "No sound server answers, and neither pulseaudio nor pipewire-pulse (with sox)" \
    "is installed to start a private one. Start the desktop's sound server, or install" \
    "one (bash scripts/install-deps.sh run installs the release's default where none is)." >&2
  exit 1
fi
echo "No sound server answers: starting a private one with test devices." >&2

bus_pid="" bus_dir="" program_pid=""
TW_PULSE_BASE=""
# Ends a process and everything it started (a bus starts what it activates,
# such as the accessibility bus).
stop_tree() {
  local pid=$1 child
  for child in $(pgrep -P "$pid" 2>/dev/null); do stop_tree "$child"; done
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}
cleanup() {
  trap - INT TERM
  [ -z "$program_pid" ] || stop_tree "$program_pid"
  [ -z "$TW_PULSE_BASE" ] || bash "$server" stop "$TW_PULSE_BASE" || true
  if [ -n "$bus_pid" ]; then
    stop_tree "$bus_pid"
    wait "$bus_pid" 2>/dev/null || true
  fi
  [ -z "$bus_dir" ] || rm -rf "$bus_dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The program's screen-reader connection and speech go over the session
# bus: the user's own where there is one (Orca listens there), else a
# private one, which would otherwise be started on demand and left behind.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon >/dev/null 2>&1; then
  bus_dir=$(mktemp -d "${TMPDIR:-/tmp}/tw-bus.XXXXXX")
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$bus_dir/bus" \
    </dev/null >/dev/null 2>&1 &
  bus_pid=$!
  for _ in $(seq 1 100); do [ -S "$bus_dir/bus" ] && break; sleep 0.1; done
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus_dir/bus"
fi

eval "$(TW_KEEP_HOME=1 bash "$server" start)"
"$program" "$@" &
program_pid=$!
set +e
wait "$program_pid"
rc=$?
set -e
program_pid=""
exit $rc
