#!/usr/bin/env bash
# scripts/run.sh on a machine where no sound server answers and there is no
# session bus: it starts a private sound server and a private bus around the
# program.  However the program's run ends (Strg+C on the terminal, TERM to
# the script, the program ending by itself), every process it started must
# be gone afterwards.
#
#   check-run-script.sh SOURCE_DIR PROGRAM
set -uo pipefail
source_dir=$1
program=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/tw-run-check.XXXXXX")
. "$(dirname "$0")/script-checks.sh"
session_pids() { ps -o pid= -s "$1" 2>/dev/null | tr -d ' '; }
# Whether the program, the private sound server and the private bus run in
# session $1, or the script has ended (then they never will).
started_or_ended() {
  alive "$1" || return 0
  local table
  table=$(ps -o comm=,args= -s "$1" 2>/dev/null)
  grep -q "^pulseaudio " <<<"$table" && grep -q "^dbus-daemon " <<<"$table" &&
    grep -qF " $run_program" <<<"$table"
}
none_alive() { local p; for p in "$@"; do alive "$p" && return 1; done; return 0; }

# run.sh in a session of its own (as from a terminal of its own), without
# installing or building, with no sound server, no bus and no display; its
# temporary folders go to one of the test's own.  SIGINT is not ignored, as
# it would be for a background command of this shell: Strg+C must reach it.
mkdir -p "$work/build" "$work/tmp"
run_program=$work/build/tonwiege
ln -s "$program" "$run_program"

# How the run ends: what is signalled.
cases=(
  "strg_c|INT to the whole process group"
  "term|TERM to the script only"
  "program_ends|TERM to the program only"
)
for entry in "${cases[@]}"; do
  case_name=${entry%%|*}
  echo "== $case_name: ${entry#*|}" >&2
  env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    PULSE_SERVER="unix:$work/no-such-server" TMPDIR="$work/tmp" HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    TW_RUN_NO_BUILD=1 TW_BUILD_DIR="$work/build" \
    env --default-signal=INT setsid bash "$source_dir/scripts/run.sh" >"$work/$case_name.log" 2>&1 &
  script=$!
  if ! wait_until 60 started_or_ended "$script" || ! alive "$script"; then
    fail "the program, the sound server and the bus did not all start"
    cat "$work/$case_name.log" >&2
    kill -KILL -- "-$script" 2>/dev/null
    continue
  fi
  mapfile -t pids < <(session_pids "$script")
  case $case_name in
    strg_c) kill -INT -- "-$script" ;;
    term) kill -TERM "$script" ;;
    program_ends) pkill -TERM -s "$script" -f "$run_program" ;;
  esac
  if ! wait_until 60 none_alive "${pids[@]}"; then
    fail "still running: $(ps -o pid=,args= -p "$(IFS=,; echo "${pids[*]}")")"
    kill -KILL "${pids[@]}" 2>/dev/null
  fi
  wait "$script" 2>/dev/null
  left=$(ls -A "$work/tmp")
  [ -z "$left" ] || fail "temporary folders left: $left"
  rm -rf "${work:?}/tmp/"*
done

rm -rf "$work"
[ "$failures" -eq 0 ] || exit 1
echo "run.sh stops everything it starts" >&2
