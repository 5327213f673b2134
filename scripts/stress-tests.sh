#!/usr/bin/env bash
# Runs the whole CTest suite several times in a row in one setting and says
# which tests failed in which run: a check for tests that fail at random
# (they must wait for conditions, never for a time).  Not run by CI; run it
# by hand after changing a test that drives a real window, a real sound
# server or the real Orca.
#
#   stress-tests.sh [-n RUNS] [-s SETTING] [-b BUILD_DIR] [-c CPUS] [-- CTEST-ARGS...]
#
# SETTING is one of
#   j8          ctest -j8 (the default)
#   two-cores   ctest -j2 pinned to two processors (taskset -c 0,1, or the
#               list given by -c), as on a small CI machine
#   stress      ctest -j8 while stress-ng keeps eight processors busy
#               (stress-ng --cpu 8)
#
# Each run's whole output is kept in a folder below $TMPDIR (named at the
# start); one summary line is printed per run, and at the end each failed
# test with the runs it failed in.  The exit status is 0 only when every
# run passed.  The build folder must be built already (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=10
setting=j8
build_dir=${TW_BUILD_DIR:-build}
cpus=0,1
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -s) setting=$2; shift 2 ;;
    -b) build_dir=$2; shift 2 ;;
    -c) cpus=$2; shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) echo "stress-tests: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$runs" in ''|*[!0-9]*|0) echo "stress-tests: -n wants a number of runs" >&2; exit 2 ;; esac
[ -f "$build_dir/CTestTestfile.cmake" ] || {
  echo "stress-tests: no CTest build in $build_dir (run scripts/build.sh)" >&2
  exit 2
}

ctest_cmd=(ctest --test-dir "$build_dir" --output-on-failure)
load_pid=""
case "$setting" in
  j8) ctest_cmd+=(-j8) ;;
  two-cores) ctest_cmd=(taskset -c "$cpus" "${ctest_cmd[@]}" -j2) ;;
  stress)
    command -v stress-ng >/dev/null || {
      echo "stress-tests: stress-ng is missing (scripts/install-deps.sh)" >&2
      exit 2
    }
    ctest_cmd+=(-j8)
    ;;
  *) echo "stress-tests: unknown setting $setting (j8, two-cores, stress)" >&2; exit 2 ;;
esac
ctest_cmd+=("$@")

logs=$(mktemp -d "${TMPDIR:-/tmp}/tw-stress.XXXXXX")
stop_load() {
  if [ -n "$load_pid" ]; then
    kill "$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
    load_pid=""
  fi
}
trap stop_load EXIT
trap 'exit 143' TERM INT
if [ "$setting" = stress ]; then
  stress-ng --cpu 8 --timeout 0 --quiet >"$logs/stress-ng.log" 2>&1 &
  load_pid=$!
fi

load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "stress-tests: $runs runs, setting $setting, logs in $logs"
echo "  command: ${ctest_cmd[*]}"
declare -A failed_in=()
green=0
for run in $(seq 1 "$runs"); do
  log="$logs/run-$run.log"
  load_before=$(load)
  started=$(date +%s)
  set +e
  "${ctest_cmd[@]}" >"$log" 2>&1
  rc=$?
  set -e
  seconds=$(($(date +%s) - started))
  # CTest's closing list: "	 54 - test_app_program_end (Failed)".
  failures=$(sed -n '/^The following tests FAILED:/,$p' "$log" |
    sed -n 's/^[[:space:]]*[0-9]\+ - \([^ ]*\) (.*)$/\1/p')
  total=$(sed -n 's/.*tests passed, \([0-9]\+\) tests failed out of \([0-9]\+\)$/\2/p' "$log" | tail -n1)
  count=$(printf '%s' "$failures" | grep -c . || true)
  if [ "$rc" -eq 0 ]; then
    green=$((green + 1))
  elif [ "$count" -eq 0 ]; then
    failures="(ctest exit $rc, see the log)"
    count=1
  fi
  for name in $failures; do
    failed_in[$name]="${failed_in[$name]:-}${failed_in[$name]:+ }$run"
  done
  printf 'run %d/%d (%s): %s tests, %d failed, %d s, load %s -> %s%s\n' \
    "$run" "$runs" "$setting" "${total:-?}" "$count" "$seconds" "$load_before" "$(load)" \
    "$([ "$count" -gt 0 ] && printf ': %s' "$(echo $failures)")"
done

echo "stress-tests: $green of $runs runs green (setting $setting)"
if [ ${#failed_in[@]} -gt 0 ]; then
  echo "failures by test (the runs it failed in):"
  for name in $(printf '%s\n' "${!failed_in[@]}" | sort); do
    printf '  %-36s %s\n' "$name" "${failed_in[$name]}"
  done
  exit 1
fi
