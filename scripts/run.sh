#!/usr/bin/env bash
# Installs what is needed, builds and starts Tonwiege.  When no sound server
# answers, a private one with test devices is started first (and stopped when
# the program ends).  Without a display the program runs offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=${TW_BUILD_DIR:-build}
program="$PWD/$BUILD_DIR/tonwiege"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting Tonwiege offscreen (QT_QPA_PLATFORM=offscreen)." >&2
  export QT_QPA_PLATFORM=offscreen
fi
if pactl info >/dev/null 2>&1; then
  exec "$program"
fi
echo "No sound server answers: starting a private one with test devices." >&2
TW_KEEP_HOME=1 exec scripts/test-sound-server.sh run "$program"
