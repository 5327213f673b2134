#!/usr/bin/env bash
# Runs the program under the real Orca screen reader in a private desktop
# and checks what a blind user hears (the steps: orca_checks.py).
#
#   run-orca-test.sh PROGRAM [--only STEP]... [--list] [--explore KEY...] [-v]
#
# The private desktop, its user and its environment: tests/support/private-desktop.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [options]" >&2; exit 2; }
TW_DESKTOP_TOOLS="orca ${TW_DESKTOP_TOOLS:-}" \
  exec bash "$here/../support/private-desktop.sh" "$here/orca_checks.py" "$@"
