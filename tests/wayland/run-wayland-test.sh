#!/usr/bin/env bash
# Runs wayland_checks.py against the program on a private headless sway.
#
#   run-wayland-test.sh PROGRAM [--app-id DESKTOP_ID]
#
# The private session (its own user where run as root, sound and speech
# servers): tests/support/private-desktop.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM" >&2; exit 2; }
TW_DESKTOP_TOOLS="sway swaymsg wtype grim ${TW_DESKTOP_TOOLS:-}" \
  bash "$here/../support/private-desktop.sh" "$here/wayland_checks.py" "$@"
