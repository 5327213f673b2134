#!/usr/bin/env bash
# scripts/debian13-root.sh on a small stand-in root (the machine's own /usr
# bound into an empty folder): the command's exit code comes through, and
# however the run ends (the command's end, its failure, Strg+C, TERM) no
# process of it and none of the mounts made for it stay behind.
#
#   check-root-script.sh SOURCE_DIR
# Needs root (mounts, namespaces); skipped (77) otherwise.
set -uo pipefail
source_dir=$1
if [ "$(id -u)" -ne 0 ] || ! unshare --mount --pid --fork true 2>/dev/null; then
  echo "SKIP: needs root and mount namespaces" >&2
  exit 77
fi
if [ -z "${TW_IN_OWN_NAMESPACE:-}" ]; then
  # The stand-in root's /usr is bound in a mount namespace of this test's
  # own, so nothing of it is seen outside or outlives the test.
  exec env TW_IN_OWN_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-root-check.XXXXXX")
trap 'umount -R "$work/root/usr" 2>/dev/null; rm -rf --one-file-system "$work"' EXIT
root=$work/root
mkdir -p "$root/usr" "$root/etc" "$work/tmp"
mount --bind /usr "$root/usr"
for link in bin sbin lib lib64; do [ -e "/$link" ] && ln -s "usr/$link" "$root/$link"; done
echo stand-in >"$root/etc/tonwiege-root.stamp"

. "$(dirname "$0")/script-checks.sh"
# Host pids of processes in mount namespace $1.
in_namespace() {
  local ns=${1#mnt:[}
  stat -L -c '%i %n' /proc/[0-9]*/ns/mnt 2>/dev/null |
    awk -v ns="${ns%]}" '$1 == ns { split($2, part, "/"); print part[3] }'
}
run_root() {
  env TW_DEBIAN13_ROOT="$root" TW_DEBIAN13_KEEP=1 TMPDIR="$work/tmp" \
    setsid bash "$source_dir/scripts/debian13-root.sh" "$@"
}

# The command's end and exit code.  Inside, the clone is /src and the mounts
# are there.
cases=(
  "success|0|test -f /src/scripts/debian13-root.sh && test -d /proc/self && test -c /dev/null && mountpoint -q /dev/pts && mountpoint -q /dev/shm && mountpoint -q /sys"
  "failure|3|exit 3"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r case_name expected command <<<"$entry"
  echo "== $case_name" >&2
  run_root sh -c "$command" >"$work/$case_name.log" 2>&1
  rc=$?
  [ "$rc" -eq "$expected" ] || { fail "exit $rc, expected $expected"; cat "$work/$case_name.log" >&2; }
  [ -z "$(ls -A "$work/tmp")" ] || fail "left in the temporary folder: $(ls -A "$work/tmp")"
done

# Interrupted while the command runs: the signal, how it is sent.  The
# script starts as from a terminal: SIGINT not ignored, as it would be for a
# background command of this shell.
signals=(
  "strg_c|INT|group"
  "term|TERM|script"
)
for entry in "${signals[@]}"; do
  IFS='|' read -r case_name signal target <<<"$entry"
  echo "== $case_name" >&2
  marker="600.$RANDOM"
  env TW_DEBIAN13_ROOT="$root" TW_DEBIAN13_KEEP=1 TMPDIR="$work/tmp" \
    env --default-signal=INT setsid bash "$source_dir/scripts/debian13-root.sh" sh -c "sleep $marker & sleep $marker; wait" \
    >"$work/$case_name.log" 2>&1 &
  script=$!
  sleeper=""
  find_sleeper() { sleeper=$(pgrep -f -n "^sleep $marker\$"); [ -n "$sleeper" ] || ! alive "$script"; }
  if ! wait_until 60 find_sleeper || [ -z "$sleeper" ]; then
    fail "the command did not start"
    cat "$work/$case_name.log" >&2
    continue
  fi
  ns=$(readlink "/proc/$sleeper/ns/mnt")
  # Held open until looked at: once gone, its number goes to the next new
  # namespace, which may be another test's.
  ns_fd=
  exec {ns_fd}<"/proc/$sleeper/ns/mnt" || ns_fd=
  [ "$ns" != "$(readlink /proc/self/ns/mnt)" ] || fail "the command runs in the caller's mount namespace"
  if [ "$target" = group ]; then kill "-$signal" -- "-$script"; else kill "-$signal" "$script"; fi
  ended() { ! alive "$script"; }
  wait_until 60 ended || { fail "the script did not end"; kill -KILL "$script"; }
  wait "$script" 2>/dev/null
  # The namespace's processes are killed with its first one; on a loaded
  # machine the last of them may take a moment to finish dying.
  emptied() { [ -z "$(in_namespace "$ns")" ]; }
  wait_until 30 emptied || true
  left=$(in_namespace "$ns")
  [ -z "$ns_fd" ] || exec {ns_fd}<&-
  [ -z "$left" ] || { fail "processes still hold the root's mounts: $left"; kill -KILL $left; }
  pgrep -f "^sleep $marker\$" >/dev/null && fail "the command still runs"
  [ -z "$(ls -A "$work/tmp")" ] || fail "left in the temporary folder: $(ls -A "$work/tmp")"
done

[ "$failures" -eq 0 ] || exit 1
echo "debian13-root.sh leaves nothing behind" >&2
