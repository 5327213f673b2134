#!/usr/bin/env bash
# Takes the screenshots of the main window that the README shows:
#   docs/hauptfenster.png        the default font (Arial 12, black on white)
#   docs/hauptfenster-gross.png  20 points, bold, yellow on navy blue
# The program runs under a private X server (Xvfb, display chosen by the
# server itself) with the openbox window manager, a private sound server
# with the test devices, and its own settings folder.
#
#   scripts/take-screenshots.sh [OUTPUT_DIR]   (default: docs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-docs}
build_dir=${TW_BUILD_DIR:-build}
program="$root/$build_dir/tonwiege"
[ -x "$program" ] || { echo "take-screenshots: build first ($program is missing)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-shots.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server: it writes the number of the display it took.
Xvfb -displayfd 3 -screen 0 1440x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "take-screenshots: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# A window manager, so that the window has its frame and title.
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# One picture: the settings file `ini`, the program started against the
# private sound server, the window captured with its frame, the program
# ended.
shoot() {
  local name=$1 ini=$2
  local home="$work/$name/home" config="$work/$name/config"
  mkdir -p "$home/Music" "$config/Tonwiege"
  printf '%s' "$ini" >"$config/Tonwiege/Tonwiege.ini"
  TW_KEEP_HOME=1 HOME="$home" XDG_CONFIG_HOME="$config" \
    "$root/scripts/test-sound-server.sh" run bash -c '
      set -euo pipefail
      "$1" >/dev/null 2>&1 &
      pid=$!
      trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true" EXIT
      wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^Tonwiege V1.21$" | head -n1)
      # The window manager has framed it and the program has drawn it once
      # its first layout is done; give both a moment to settle.
      sleep 2
      import -window "$wid" -frame "$2"
    ' shoot "$program" "$out/$name.png"
  echo "take-screenshots: $out/$name.png"
}

size='[MainForm]
WindowState=0
Width=1200
Height=900
'
shoot hauptfenster "$size"
shoot hauptfenster-gross "$size"'FontName=Arial
FontSize=20
FontStyle=1
FontColor=65535
BackColor=8388608
'
