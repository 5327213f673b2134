#!/usr/bin/env bash
# Configures and builds the project into build/ (incremental).
#
#   TW_BUILD_DIR      the build folder (default: build)
#   TW_BUILD_TESTING  ON or OFF: build the tests and benchmarks (default: ON
#                     for a new build folder, else as it was configured)
#   TW_BUILD_BENCHMARKS  ON or OFF: with the tests, build the benchmarks too
#                     (default: ON for a new build folder, else as it was)
#   TW_BUILD_TARGET   one target instead of all (e.g. tonwiege)
#   TW_JOBS           parallel jobs (default: the processors this process may use)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${TW_BUILD_DIR:-build}
# ccache where it is installed (the test set brings it): a new clone or
# build folder then compiles only what changed.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # Emptied rather than removed: it may be a mount point (debian13-root.sh).
  mkdir -p "$BUILD_DIR"
  find "$BUILD_DIR" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING="${TW_BUILD_TESTING:-ON}" -DTW_BUILD_BENCHMARKS="${TW_BUILD_BENCHMARKS:-ON}" \
    "${launcher[@]}"
else
  # A setting asked for that differs from the folder's: configured again.
  # A folder configured before ccache was installed gets it as well.
  changed=()
  if [ ${#launcher[@]} -gt 0 ] && ! grep -q '^CMAKE_CXX_COMPILER_LAUNCHER:' "$BUILD_DIR/CMakeCache.txt"; then
    changed+=("${launcher[@]}")
  fi
  for setting in BUILD_TESTING TW_BUILD_BENCHMARKS; do
    var=TW_${setting#TW_}
    [ -n "${!var:-}" ] || continue
    grep -qx "${setting}:BOOL=${!var}" "$BUILD_DIR/CMakeCache.txt" || changed+=("-D${setting}=${!var}")
  done
  [ ${#changed[@]} -eq 0 ] || cmake -S . -B "$BUILD_DIR" "${changed[@]}"
fi
# Paths below the clone count relative to it, so another clone of the same
# sources finds its objects in ccache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# The window tests read their shared headers precompiled (GCC's -include of
# CMake's header): ccache caches such compiles, and the header's own, only
# when told that no file relies on __DATE__ or __TIME__ and that a define
# made in a source cannot change the precompiled header's meaning (true
# here: the header comes first, from the command line).  Without this the
# largest compiles of the suite were never cached.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
cmake --build "$BUILD_DIR" -j "${TW_JOBS:-$(nproc)}" ${TW_BUILD_TARGET:+--target "$TW_BUILD_TARGET"}
