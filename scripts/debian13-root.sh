#!/usr/bin/env bash
# Runs a command of this clone inside a Debian 13 ("trixie") root, by default
# the test command (scripts/run-tests.sh):
#
#   debian13-root.sh                 build and run the tests inside the root
#                                    (all but tw_wayland_test, see below;
#                                    without the benchmarks)
#   debian13-root.sh CMD [ARGS...]   run CMD (from the clone's folder) instead
#
# The root is made with `debootstrap --variant=minbase trixie` and the
# packages of scripts/install-deps.sh (run, test, package), kept outside the
# clone (/var/cache/tonwiege/debian13 as root, else under
# ${XDG_CACHE_HOME:-~/.cache}/tonwiege, made through sudo), reused while the
# package lists stay the same and made again when they change.  The build
# folder sits beside it, one per clone, and the compiler cache (ccache) that
# all clones share.
#
# The command runs in a mount and PID namespace of its own, entered with
# pivot_root rather than chroot: the kernel refuses user namespaces inside a
# chroot, and the desktop tests need them.  /proc, /sys, /dev, /dev/pts,
# /dev/shm, the clone (/src), the build folder (/build) and a fresh /tmp are
# bound into it.  Those mounts live only in that namespace, and every process
# of the command dies with it, so they are gone on every way out: the
# command's end, a failed test, Strg+C, TERM.  The trap below ends the
# namespace on an interrupt and checks that nothing stayed mounted.
#
# TW_DEBIAN13_ROOT names another root folder; TW_DEBIAN_MIRROR another
# mirror; TW_DEBIAN13_KEEP=1 uses the root as it is, without checking its
# package lists.
set -euo pipefail

clone=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || {
    echo "debian13-root: making and entering the root needs root (sudo)" >&2
    exit 1
  }
  exec sudo TW_DEBIAN13_ROOT="${TW_DEBIAN13_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tonwiege/debian13}" \
    ${TW_DEBIAN_MIRROR:+TW_DEBIAN_MIRROR="$TW_DEBIAN_MIRROR"} \
    ${TW_DEBIAN13_KEEP:+TW_DEBIAN13_KEEP="$TW_DEBIAN13_KEEP"} \
    ${TW_JOBS:+TW_JOBS="$TW_JOBS"} \
    bash "$0" "$@"
fi

root=${TW_DEBIAN13_ROOT:-/var/cache/tonwiege/debian13}
mirror=${TW_DEBIAN_MIRROR:-http://deb.debian.org/debian}
stamp_file=$root/etc/tonwiege-root.stamp

# What the root is made from: the package lists.
stamp() {
  sha256sum <"$clone/scripts/install-deps.sh" | cut -d' ' -f1
}

# enter ROOT CMD...: runs CMD inside ROOT in a namespace of its own.
enter() {
  local r=$1
  shift
  work=$(mktemp -d "${TMPDIR:-/tmp}/tw-debian13.XXXXXX")
  mkdir -p "$work/tmp" "${build_dir:-$work/build}" "${ccache_dir:-$work/ccache}"
  chmod 1777 "$work/tmp"
  # shellcheck disable=SC2016
  unshare --mount --pid --fork --kill-child --propagation private bash -euc '
    r=$1 src=$2 build=$3 tmp=$4 work=$5 ccache=$6
    shift 6
    readlink /proc/self/ns/mnt >"$work/ns"
    mount --rbind "$r" "$r"
    mkdir -p "$r/proc" "$r/sys" "$r/dev" "$r/src" "$r/build" "$r/ccache" "$r/tmp" "$r/.oldroot"
    mount -t proc proc "$r/proc"
    mount --rbind /sys "$r/sys"
    mount --bind /dev "$r/dev"
    mount --bind /dev/pts "$r/dev/pts"
    mount --bind /dev/shm "$r/dev/shm"
    mount --bind "$src" "$r/src"
    mount --bind "$build" "$r/build"
    mount --bind "$ccache" "$r/ccache"
    mount --bind "$tmp" "$r/tmp"
    cd "$r"
    pivot_root . .oldroot
    cd /
    umount -l /.oldroot
    exec "$@"
  ' enter "$r" "$clone" "${build_dir:-$work/build}" "$work/tmp" "$work" "${ccache_dir:-$work/ccache}" \
    env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" TW_BUILD_DIR=/build CCACHE_DIR=/ccache \
    ${TW_JOBS:+TW_JOBS="$TW_JOBS"} \
    "$@" &
  child=$!
  hold_namespace
  set +e
  wait "$child"
  local rc=$?
  set -e
  finish
  return $rc
}

child=
work=
ns_fd=
# Holds the command's mount namespace open while this script runs.  A
# namespace is known by its number, and the kernel gives that number to the
# next new namespace as soon as the old one is gone: only a namespace held
# open can be looked for without taking another program's processes (a
# sandbox, another test) for the command's.
hold_namespace() {
  local waited=0 made
  while [ ! -s "$work/ns" ] && kill -0 "$child" 2>/dev/null && [ "$waited" -lt 1200 ]; do
    sleep 0.05
    waited=$((waited + 1))
  done
  made=$(cat "$work/ns" 2>/dev/null || true)
  [ -n "$made" ] || return 0
  exec {ns_fd}<"/proc/$child/ns/mnt" 2>/dev/null || { ns_fd=; return 0; }
  if [ "$(readlink "/proc/$$/fd/$ns_fd")" != "$made" ]; then
    exec {ns_fd}<&-
    ns_fd=
  fi
}
# Ends the namespace if it still runs and checks that no process holds it
# (and with it the mounts) any more.
finish() {
  if [ -n "$child" ]; then
    # The namespace's first process; with it go all of the command's
    # processes and every mount made for it.
    kill -KILL "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
    child=
  fi
  [ -n "$work" ] || return 0
  local ns held=()
  if [ -n "$ns_fd" ]; then
    # One look at every process's mount namespace (mnt:[INODE]).  Without
    # the namespace held open nothing is looked for: the command's processes
    # all went with the PID namespace's first one.
    ns=$(stat -L -c '%i' "/proc/$$/fd/$ns_fd" 2>/dev/null || true)
    [ -z "$ns" ] ||
      mapfile -t held < <(stat -L -c '%i %n' /proc/[0-9]*/ns/mnt 2>/dev/null |
        awk -v ns="$ns" '$1 == ns { split($2, part, "/"); print part[3] }')
    exec {ns_fd}<&-
    ns_fd=
  fi
  if [ ${#held[@]} -gt 0 ]; then
    echo "debian13-root: processes ${held[*]} still hold the root's mounts; ending them" >&2
    kill -KILL "${held[@]}" 2>/dev/null || true
  fi
  rm -rf --one-file-system "$work"
  work=
}
on_signal() {
  trap - INT TERM
  finish
  exit "$1"
}
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
trap finish EXIT

make_root() {
  command -v debootstrap >/dev/null 2>&1 || {
    echo "debian13-root: debootstrap is not installed (apt-get install debootstrap)" >&2
    exit 1
  }
  local new=$root.new made_from=$SECONDS
  echo "debian13-root: making the Debian 13 root in $root" >&2
  rm -rf --one-file-system "$new"
  mkdir -p "$(dirname "$root")"
  debootstrap --variant=minbase trixie "$new" "$mirror" >&2
  cat >"$new/etc/apt/sources.list" <<EOF
deb $mirror trixie main
deb $mirror trixie-updates main
deb http://deb.debian.org/debian-security trixie-security main
EOF
  cp /etc/resolv.conf "$new/etc/resolv.conf"
  build_dir= enter "$new" bash /src/scripts/install-deps.sh run test package
  enter "$new" apt-get clean
  # The German locale the desktop tests read their texts in.
  if [ -f "$new/etc/locale.gen" ]; then
    sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' "$new/etc/locale.gen"
    enter "$new" locale-gen >&2 || true
  fi
  stamp >"$new/etc/tonwiege-root.stamp"
  rm -rf --one-file-system "$root.old"
  [ -d "$root" ] && mv "$root" "$root.old"
  mv "$new" "$root"
  rm -rf --one-file-system "$root.old"
  echo "debian13-root: root made in $(( (SECONDS - made_from) / 60 )) min" >&2
}

if [ ! -f "$stamp_file" ]; then
  make_root
elif [ -z "${TW_DEBIAN13_KEEP:-}" ] && [ "$(cat "$stamp_file")" != "$(stamp)" ]; then
  echo "debian13-root: the package lists changed since the root was made" >&2
  make_root
fi

# One build folder per clone, beside the root; one compiler cache for all
# clones (the clone is always /src inside, so another clone of the same
# sources compiles only what differs).
build_dir=$root.build/$(printf '%s' "$clone" | sha256sum | cut -c1-12)
ccache_dir=$root.ccache
mkdir -p "$build_dir" "$ccache_dir"

if [ $# -eq 0 ]; then
  # The Wayland test runs on Debian 12 only: sway 1.10 does not bring the
  # window to the front on the second start's activation token (open).  The
  # benchmarks are no tests: they are built on Debian 12 only.
  # The root is a throw-away system: the package test installs the package
  # there with apt (and purges it again).
  set -- env TW_BUILD_BENCHMARKS=OFF TW_TEST_APT_INSTALL=1 \
    bash scripts/run-tests.sh -E '^tw_wayland_test$'
fi
enter "$root" bash -c 'cd /src && exec "$@"' run "$@"
