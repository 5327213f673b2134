# Shared by the script checks (sourced): counting failures of the current
# case ($case_name), waiting for a condition, telling a running process.
failures=0
fail() { echo "FAIL ($case_name): $*" >&2; failures=$((failures + 1)); }
wait_until() { # wait_until SECONDS COMMAND...: polls every 0.1 s up to SECONDS
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# Whether a process runs: one of this shell's children that ended stays a
# zombie (and kill -0 succeeds) until it is waited for.
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "${state:0:1}" != Z ]
}
