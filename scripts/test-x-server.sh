#!/usr/bin/env bash
# A private X server (Xvfb) with a small window manager (openbox) that
# honours _NET_ACTIVE_WINDOW, for tests that search, minimise and activate
# real windows.
#
#   test-x-server.sh run CMD [ARGS...]  start both, run CMD against them, stop
#                                       them; CMD's exit code is returned
#
# CMD sees DISPLAY of the private server, QT_QPA_PLATFORM=xcb and TW_X_WM
# (openbox, or none).  Xvfb picks a free display number itself (-displayfd),
# so runs in parallel never meet, and listens on no TCP port.  Openbox reads
# no user configuration.  With TW_X_WM=none set by the caller no window
# manager is started, for the code paths that must work without one.  With
# TW_X_TRAY=trayer set by the caller, trayer hosts a notification area
# (system tray); CMD waits until the tray is there, as a program would.
set -euo pipefail

start_x() {
  TW_X_BASE=$(mktemp -d "${TMPDIR:-/tmp}/tw-x.XXXXXX")
  chmod 700 "$TW_X_BASE"
  local base=$TW_X_BASE
  mkdir -p "$base/config"
  : >"$base/display"
  # Only holders of this cookie may connect.  The server takes every cookie
  # of its file whatever display it names, so it can be written before the
  # number is known; clients get an entry for the real number below.
  local cookie
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  export XAUTHORITY="$base/xauthority"
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie" 2>/dev/null
  # No auto-repeat (-r): under load a key's release can come late enough
  # for the server to repeat the key.
  Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 1280x1024x24 -nolisten tcp -noreset -r \
    3>"$base/display" </dev/null >"$base/xvfb.log" 2>&1 &
  echo $! >"$base/xvfb.pid"
  local number="" i
  for i in $(seq 1 1200); do
    # Xvfb writes the number and a newline once it accepts connections.
    if [ "$(wc -l <"$base/display")" -ge 1 ]; then
      number=$(tr -dc '0-9' <"$base/display")
      break
    fi
    if ! kill -0 "$(cat "$base/xvfb.pid")" 2>/dev/null; then break; fi
    sleep 0.05
  done
  if [ -z "$number" ]; then
    echo "test-x-server: Xvfb did not start; log follows" >&2
    cat "$base/xvfb.log" >&2 || true
    return 1
  fi
  export DISPLAY=":$number"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
  export QT_QPA_PLATFORM=xcb
  if [ "${TW_X_WM:-}" = none ]; then
    return 0
  fi
  export TW_X_WM=openbox
  XDG_CONFIG_HOME="$base/config" openbox --sm-disable \
    </dev/null >"$base/openbox.log" 2>&1 &
  echo $! >"$base/openbox.pid"
  # The window manager is ready once it has announced itself on the root.
  for i in $(seq 1 1200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      start_tray
      return 0
    fi
    if ! kill -0 "$(cat "$base/openbox.pid")" 2>/dev/null; then break; fi
    sleep 0.05
  done
  echo "test-x-server: openbox did not start; log follows" >&2
  cat "$base/openbox.log" >&2 || true
  return 1
}

start_tray() {
  [ "${TW_X_TRAY:-}" = trayer ] || return 0
  trayer --edge bottom --align right --widthtype request --height 32 \
    --SetDockType true --SetPartialStrut false \
    </dev/null >"$TW_X_BASE/trayer.log" 2>&1 &
  echo $! >"$TW_X_BASE/trayer.pid"
}

stop_one() {
  local pidfile=$1 pid
  pid=$(cat "$pidfile" 2>/dev/null || true)
  [ -n "$pid" ] || return 0
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

stop_x() {
  local base=${TW_X_BASE:-}
  [ -n "$base" ] && [ -d "$base" ] || return 0
  stop_one "$base/trayer.pid"
  stop_one "$base/openbox.pid"
  stop_one "$base/xvfb.pid"
  rm -rf "$base"
}

case "${1:-}" in
  run)
    shift
    [ $# -ge 1 ] || { echo "usage: $0 run CMD [ARGS...]" >&2; exit 2; }
    trap 'stop_x' EXIT
    trap 'exit 143' TERM INT
    start_x
    set +e
    "$@"
    rc=$?
    set -e
    exit $rc
    ;;
  *)
    echo "usage: $0 run CMD [ARGS...]" >&2
    exit 2
    ;;
esac
