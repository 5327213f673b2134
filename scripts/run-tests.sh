#!/usr/bin/env bash
# Installs what is needed (the run, test and package sets: CTest checks the
# Debian package too), builds, and runs every test through CTest.  Each test
# that needs a sound server (or a speech server) gets its own private one
# from its CTest launcher, so nothing of the user's is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run test package
TW_BUILD_TESTING=ON bash scripts/build.sh
BUILD_DIR=${TW_BUILD_DIR:-build}
jobs=${TW_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" "$@"
