#!/usr/bin/env bash
# Takes the screenshots of the main window that the README shows:
#   docs/hauptfenster.png           the default font (Arial 12, black on white)
#   docs/hauptfenster-gross.png     20 points, bold, yellow on navy blue
#   docs/hauptfenster-aufnahme.png  the default font while recording
#   docs/hauptfenster-12pt.png      maximised, 12 points (the default size)
#   docs/hauptfenster-35pt.png      maximised, 35 points bold, the largest size:
#                                   the rows stand below each other
# The program runs under a private X server (Xvfb, display chosen by the
# server itself) with the openbox window manager, a private sound server
# with the test devices, and its own settings folder.  For the recording
# the default recording device is a source that plays a tone in real time
# (test-signal-source.sh), so the time display runs and the level meter
# shows the tone; Strg+A is typed into the window and the picture is taken
# once the temporary WAV file holds several seconds.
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
# ended.  With `record` set to 1 the picture shows a running recording.
shoot() {
  local name=$1 ini=$2 record=${3:-0}
  local home="$work/$name/home" config="$work/$name/config"
  mkdir -p "$home/Music" "$config/Tonwiege"
  printf '%s' "$ini" >"$config/Tonwiege/Tonwiege.ini"
  TW_KEEP_HOME=1 HOME="$home" XDG_CONFIG_HOME="$config" \
    "$root/scripts/test-sound-server.sh" run bash -c '
      set -euo pipefail
      program=$1 picture=$2 record=$3 scripts=$4 wav=$5
      signal=
      pid=
      finish() {
        if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
        if [ -n "$signal" ]; then "$scripts/test-signal-source.sh" stop "$signal" || true; fi
      }
      trap finish EXIT
      if [ "$record" = 1 ]; then
        # A voice-like level: a 440 Hz tone peaking at -12 dBFS, in real time.
        signal=$("$scripts/test-signal-source.sh" start Mikrofon synth sine 440 vol -12dB)
        pactl set-default-source Mikrofon
      fi
      "$program" >/dev/null 2>&1 &
      pid=$!
      wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^Tonwiege V1.21$" | head -n1)
      if [ "$record" = 1 ]; then
        xdotool windowfocus --sync "$wid"
        xdotool key --clearmodifiers ctrl+a
        # Seven seconds of sound in the temporary WAV file (44 header bytes,
        # 176400 bytes a second).
        for _ in $(seq 1 600); do
          size=$(stat -c %s "$wav" 2>/dev/null || echo 0)
          [ "$size" -ge $((44 + 7 * 176400)) ] && break
          sleep 0.1
        done
        [ "$size" -ge $((44 + 7 * 176400)) ] || { echo "take-screenshots: the recording did not run" >&2; exit 1; }
      fi
      # The window manager has framed it and the program has drawn it once
      # its first layout is done (and, while recording, the time display and
      # the level meter have caught up); give both a moment to settle.
      sleep 2
      import -window "$wid" -frame "$picture"
    ' shoot "$program" "$out/$name.png" "$record" "$root/scripts" "$config/Tonwiege/bass.wav.tmp"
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
shoot hauptfenster-aufnahme "$size" 1
maximised='[MainForm]
WindowState=2
FontName=Arial
'
shoot hauptfenster-12pt "$maximised"'FontSize=12
'
shoot hauptfenster-35pt "$maximised"'FontSize=35
FontStyle=1
'
