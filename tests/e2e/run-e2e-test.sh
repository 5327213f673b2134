#!/usr/bin/env bash
# Runs one of the desktop tests of this folder against the installed program.
#
#   run-e2e-test.sh CHECKS BUILD_DIR PROGRAM [options]
#
# CHECKS is e2e_checks.py or a11y_checks.py.  The build tree BUILD_DIR is
# installed with `cmake --install` into a temporary prefix, and the test runs
# the program from there; where the build installs no program, PROGRAM (the
# built one) runs instead.  The private desktop: tests/support/private-desktop.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 3 ] || { echo "usage: $0 CHECKS BUILD_DIR PROGRAM [options]" >&2; exit 2; }
checks=$1
build_dir=$2
program=$3
shift 3

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tw-prefix.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
if cmake --install "$build_dir" --prefix "$prefix" >"$prefix.log" 2>&1 &&
   [ -x "$prefix/bin/tonwiege" ]; then
  echo "running the installed program ($prefix/bin/tonwiege)"
  program=$prefix
else
  echo "the build installs no program: running $program"
fi
rm -f "$prefix.log"

TW_DESKTOP_TOOLS="soxi sox lame ${TW_DESKTOP_TOOLS:-}" \
  bash "$here/../support/private-desktop.sh" "$here/$checks" "$program" "$@"
