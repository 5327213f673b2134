#!/usr/bin/env bash
# Configures and builds the project into build/ (incremental).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${TW_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  rm -rf "$BUILD_DIR"
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"
