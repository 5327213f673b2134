#!/usr/bin/env bash
# Configures and builds the project into build/ (incremental).
#
#   TW_BUILD_DIR      the build folder (default: build)
#   TW_BUILD_TESTING  ON or OFF: build the tests and benchmarks (default: ON
#                     for a new build folder, else as it was configured)
#   TW_BUILD_TARGET   one target instead of all (e.g. tonwiege)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${TW_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # Emptied rather than removed: it may be a mount point (debian13-root.sh).
  mkdir -p "$BUILD_DIR"
  find "$BUILD_DIR" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING="${TW_BUILD_TESTING:-ON}"
elif [ -n "${TW_BUILD_TESTING:-}" ] &&
     ! grep -qx "BUILD_TESTING:BOOL=${TW_BUILD_TESTING}" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" -DBUILD_TESTING="$TW_BUILD_TESTING"
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" ${TW_BUILD_TARGET:+--target "$TW_BUILD_TARGET"}
