#!/usr/bin/env bash
# Runs the program under the real Orca screen reader in a private desktop
# and checks what a blind user hears (see orca_checks.py for the steps).
#
#   run-orca-test.sh PROGRAM [orca_checks.py options: --only NAME, --list, -v]
#
# Everything runs privately: an Xvfb of its own (-displayfd), a D-Bus session
# with its accessibility bus, openbox, PulseAudio (test-sound-server.sh), a
# speech-dispatcher that writes every spoken text into a file
# (test-speech-server.sh), Orca with its settings in a private home, and the
# program with its own settings folder.  Nothing of the user's session is
# used or changed.
#
# Orca refuses to run as root and its screen-reader driver in the program only
# counts an Orca of the program's own user, so as root the whole session runs
# under a throw-away user id (no account is created: the id is only used for
# the processes and the private folders).  Where the kernel allows it, the
# session gets its own process-id namespace, so no process it started can
# outlive it, whatever way it ends; the driver stops everything in any case.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [options]" >&2; exit 2; }
program=$(realpath "$1")
shift

missing=()
for tool in Xvfb xauth mcookie dbus-daemon openbox orca xdotool speech-dispatcher \
            pulseaudio localedef setpriv; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi-bus-launcher)
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
if [ ${#missing[@]} -gt 0 ]; then
  echo "run-orca-test: missing ${missing[*]} (run scripts/install-deps.sh)" >&2
  exit 1
fi
[ -x "$program" ] || { echo "run-orca-test: no program at $program" >&2; exit 1; }

# Debian's own Python: Orca's bindings live there, not in another python3 on PATH.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

base=$(mktemp -d "${TMPDIR:-/tmp}/tw-orca.XXXXXX")
cleanup() {
  # TW_ORCA_LOG_DIR=DIR keeps the session's logs (and Orca's debug output
  # with TW_ORCA_VERBOSE=1) for a look after the run.
  if [ -n "${TW_ORCA_LOG_DIR:-}" ] && [ -d "$base/logs" ]; then
    mkdir -p "$TW_ORCA_LOG_DIR" && cp -r "$base/logs/." "$TW_ORCA_LOG_DIR/" || true
  fi
  rm -rf "$base"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# A German locale for Orca, the accessibility libraries and the program, built
# into a private folder when the system has none.
if locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  locpath=
else
  mkdir -p "$base/locale"
  localedef -i de_DE -f UTF-8 "$base/locale/de_DE.UTF-8" >/dev/null 2>&1 || {
    echo "run-orca-test: localedef could not build de_DE.UTF-8" >&2
    exit 1
  }
  locpath=$base/locale
fi

run_as=()
ns=()
if [ "$(id -u)" -eq 0 ]; then
  if unshare --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    # A user id that no account and no running process has, known by name
    # only inside the session's own mount namespace (D-Bus wants an account).
    uid=
    for _ in $(seq 1 50); do
      candidate=$((200000 + RANDOM % 50000))
      if ! getent passwd "$candidate" >/dev/null && ! getent group "$candidate" >/dev/null &&
         ! pgrep -u "$candidate" >/dev/null 2>&1; then
        uid=$candidate
        break
      fi
    done
    [ -n "$uid" ] || { echo "run-orca-test: no free user id" >&2; exit 1; }
    mkdir -p "$base/etc"
    { cat /etc/passwd; echo "tonwiege-test:x:$uid:$uid:Tonwiege test:$base/home:/usr/sbin/nologin"; } \
      >"$base/etc/passwd"
    { cat /etc/group; echo "tonwiege-test:x:$uid:"; } >"$base/etc/group"
    chmod 644 "$base/etc/passwd" "$base/etc/group"
    ns=(unshare --pid --fork --kill-child --mount-proc
        sh -c 'mount --bind "$1" /etc/passwd && mount --bind "$2" /etc/group && shift 2 && exec "$@"'
        sh "$base/etc/passwd" "$base/etc/group")
  else
    # No namespaces to be had: a system account of its own.
    if ! getent passwd tonwiege-test >/dev/null; then
      useradd --system --user-group --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin tonwiege-test
    fi
    uid=$(id -u tonwiege-test)
  fi
  mkdir -p "$base/tmp"
  chown -R "$uid:$uid" "$base"
  [ -d "$base/etc" ] && chown -R root:root "$base/etc"
  chmod 700 "$base"
  # Xvfb as a plain user needs the shared socket folder to exist.
  [ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }
  run_as=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --inh-caps=-all)
else
  mkdir -p "$base/tmp"
  if unshare --user --map-current-user --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    ns=(unshare --user --map-current-user --pid --fork --kill-child --mount-proc)
  elif pgrep -u "$(id -u)" -x orca >/dev/null 2>&1; then
    # Orca starts only once per user: the user's own Orca leaves no room.
    echo "run-orca-test: SKIP: Orca already runs for this user" >&2
    exit 77
  fi
fi

# Only what the session needs passes in; the rest of the caller's environment
# (its display, its buses, its sound server) stays out.
inner_env=(
  env -i
  PATH="$PATH"
  HOME="$base/home"
  TMPDIR="$base/tmp"
  USER=tonwiege-test LOGNAME=tonwiege-test
  TW_ORCA_BASE="$base"
  TW_ORCA_LOCPATH="$locpath"
  TW_SOURCE_DIR="$source_dir"
)
[ -n "${TW_ORCA_VERBOSE:-}" ] && inner_env+=(TW_ORCA_VERBOSE="$TW_ORCA_VERBOSE")
inner=(
  "${inner_env[@]}"
  bash "$source_dir/scripts/test-speech-server.sh" run
  /usr/bin/python3 "$here/orca_checks.py" --program "$program" "$@"
)

set +e
"${ns[@]}" "${run_as[@]}" "${inner[@]}"
rc=$?
set -e
exit $rc
