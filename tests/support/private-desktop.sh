#!/usr/bin/env bash
# Runs a Python check script against the program on a private desktop.
#
#   private-desktop.sh SCRIPT PROGRAM [SCRIPT-OPTIONS...]
#
# SCRIPT is run as `python3 SCRIPT --program P SCRIPT-OPTIONS...`; it brings
# up the desktop itself with tests/orca/orca_session.py (Xvfb, D-Bus with the
# accessibility bus, openbox, and Orca where the script wants it).  PROGRAM
# is the built program, or an installation prefix holding bin/tonwiege.
# The script's folder's *.py files and orca_session.py are copied into the
# session's own folder, together with the program.
#
# Everything runs privately: an Xvfb of its own (-displayfd), a D-Bus session
# with its accessibility bus, openbox, PulseAudio (test-sound-server.sh), a
# speech-dispatcher that writes every spoken text into a file
# (test-speech-server.sh), and the program with its own settings folder.
# Nothing of the user's session is used or changed.
#
# As root, the session runs under a throw-away user id: Orca and the
# program's screen-reader driver each look for an Orca of their own user, and
# a desktop session is no business of root.  Where the kernel allows it the
# session gets its own process-id and mount namespaces: no process it started
# can outlive it, whatever way it ends, and the id's account exists only in
# the namespace's own copy of /etc/passwd (D-Bus wants one).  Elsewhere a
# system account "tonwiege-test" is made once.  The script stops everything
# in any case.
#
# Environment (the names come from the Orca test, the first user):
#   TW_DESKTOP_TOOLS="a b"    further commands the script needs (checked first)
#   TW_ORCA_LOG_DIR=DIR       keep the session's logs (Xvfb, buses, Orca, program)
#   TW_ORCA_VERBOSE=1         print each spoken line; Orca writes a debug log
#   TW_ORCA_LOCALE_CACHE=DIR  where a German locale built for the run is kept
#   TW_ORCA_NO_NAMESPACES=1   run without namespaces, as where the kernel denies them
#   TW_DESKTOP_SCREEN=WxH     the screen's size (default 1280x1024)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
name=$(basename "$0" .sh)

[ $# -ge 2 ] || { echo "usage: $0 SCRIPT PROGRAM [options]" >&2; exit 2; }
script=$(realpath "$1")
program=$(realpath "$2")
shift 2
extra_tools=${TW_DESKTOP_TOOLS:-}

missing=()
for tool in Xvfb xauth mcookie dbus-daemon dbus-send openbox xdotool \
            speech-dispatcher pulseaudio pactl localedef setpriv $extra_tools; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=(at-spi-bus-launcher)
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
if [ ${#missing[@]} -gt 0 ]; then
  echo "$name: missing ${missing[*]} (run scripts/install-deps.sh)" >&2
  exit 1
fi
if [ -d "$program" ]; then
  [ -x "$program/bin/tonwiege" ] || { echo "$name: no bin/tonwiege in $program" >&2; exit 1; }
else
  [ -x "$program" ] || { echo "$name: no program at $program" >&2; exit 1; }
fi

# Debian's own Python: Orca's bindings live there, not in another python3 on PATH.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

base=$(mktemp -d "${TMPDIR:-/tmp}/tw-desktop.XXXXXX")
child=
cleanup() {
  if [ -n "${TW_ORCA_LOG_DIR:-}" ] && [ -d "$base/logs" ]; then
    mkdir -p "$TW_ORCA_LOG_DIR" && cp -r "$base/logs/." "$TW_ORCA_LOG_DIR/" || true
  fi
  rm -rf "$base"
}
trap cleanup EXIT
# Stopping the session's first process ends the whole namespace.
trap '[ -n "$child" ] && kill -TERM "$child" 2>/dev/null; exit 143' TERM INT HUP

# A German locale for Orca, the accessibility libraries and the program,
# built when the system has none: kept in TW_ORCA_LOCALE_CACHE when given
# (the build tree keeps it between runs).
locale_src=
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  locale_src=${TW_ORCA_LOCALE_CACHE:-$base/locale-build}
  if [ ! -f "$locale_src/de_DE.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$locale_src"
    building=$(mktemp -d "$locale_src/.building.XXXXXX")
    if ! localedef -i de_DE -f UTF-8 "$building/de_DE.UTF-8" >/dev/null 2>&1; then
      rm -rf "$building"
      echo "$name: localedef could not build de_DE.UTF-8" >&2
      exit 1
    fi
    # Whole or not at all, also when two runs build at once.
    mv -T "$building/de_DE.UTF-8" "$locale_src/de_DE.UTF-8" 2>/dev/null || true
    rm -rf "$building"
  fi
fi

# What the session runs is copied into its own folder, so the session's user
# needs no access to the source or build tree.
mkdir -p "$base/app" "$base/home" "$base/tmp" "$base/logs"
if [ -d "$program" ]; then
  cp -r "$program" "$base/app/prefix"
  session_program=$base/app/prefix/bin/tonwiege
else
  cp "$program" "$base/app/tonwiege"
  session_program=$base/app/tonwiege
fi
cp "$(dirname "$script")"/*.py "$source_dir/tests/orca/orca_session.py" \
   "$source_dir/scripts/test-speech-server.sh" "$source_dir/scripts/test-sound-server.sh" \
   "$source_dir/scripts/test-signal-source.sh" "$base/app/"
locpath=
if [ -n "$locale_src" ]; then
  mkdir -p "$base/locale"
  cp -r "$locale_src/de_DE.UTF-8" "$base/locale/"
  locpath=$base/locale
fi

ns=()
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  if [ -z "${TW_ORCA_NO_NAMESPACES:-}" ] &&
     unshare --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    # A user id that no account and no running process has.
    uid=
    for _ in $(seq 1 50); do
      candidate=$((200000 + RANDOM % 50000))
      if ! getent passwd "$candidate" >/dev/null && ! getent group "$candidate" >/dev/null &&
         ! pgrep -u "$candidate" >/dev/null 2>&1; then
        uid=$candidate
        break
      fi
    done
    [ -n "$uid" ] || { echo "$name: no free user id" >&2; exit 1; }
    etc=$base/etc
    mkdir -p "$etc"
    { cat /etc/passwd; echo "tonwiege-test:x:$uid:$uid:Tonwiege test:$base/home:/usr/sbin/nologin"; } \
      >"$etc/passwd"
    { cat /etc/group; echo "tonwiege-test:x:$uid:"; } >"$etc/group"
    chmod 644 "$etc/passwd" "$etc/group"
    ns=(unshare --pid --fork --kill-child --mount-proc
        sh -c 'mount --bind "$1" /etc/passwd && mount --bind "$2" /etc/group && shift 2 && exec "$@"'
        sh "$etc/passwd" "$etc/group")
  else
    if ! getent passwd tonwiege-test >/dev/null; then
      useradd --system --user-group --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin tonwiege-test
    fi
    uid=$(id -u tonwiege-test)
  fi
  chown -R "$uid:$uid" "$base"
  [ -d "$base/etc" ] && chown -R root:root "$base/etc"
  chmod 700 "$base"
  # Xvfb as a plain user needs the shared socket folder to exist.
  [ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }
  run_as=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --inh-caps=-all)
else
  if [ -z "${TW_ORCA_NO_NAMESPACES:-}" ] &&
     unshare --user --map-current-user --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    ns=(unshare --user --map-current-user --pid --fork --kill-child --mount-proc)
  elif [[ " $extra_tools " == *" orca "* ]] && pgrep -u "$(id -u)" -x orca >/dev/null 2>&1; then
    # Orca starts only once per user: the user's own Orca leaves no room.
    echo "$name: SKIP: Orca already runs for this user" >&2
    exit 77
  fi
fi

# Only what the session needs passes in; the rest of the caller's environment
# (its display, its buses, its sound server) stays out.
inner=(
  env -i
  PATH="$PATH"
  HOME="$base/home"
  TMPDIR="$base/tmp"
  USER=tonwiege-test LOGNAME=tonwiege-test
  TW_ORCA_BASE="$base"
  TW_ORCA_LOCPATH="$locpath"
  ${TW_ORCA_VERBOSE:+TW_ORCA_VERBOSE="$TW_ORCA_VERBOSE"}
  ${TW_DESKTOP_SCREEN:+TW_DESKTOP_SCREEN="$TW_DESKTOP_SCREEN"}
  bash "$base/app/test-speech-server.sh" run
  /usr/bin/python3 "$base/app/$(basename "$script")" --program "$session_program" "$@"
)

cd "$base"
"${ns[@]}" "${run_as[@]}" "${inner[@]}" &
child=$!
set +e
wait "$child"
rc=$?
set -e
exit $rc
