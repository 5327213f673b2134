#!/usr/bin/env bash
# The whole program, measured as a user runs it: run by run-benchmarks.sh
# inside a private X server (scripts/test-x-server.sh) and a private D-Bus
# session, against the sound server the environment points at.
#
#   program-bench.sh recording BUILD_DIR SECONDS WARMUP ROWS_FILE
#   program-bench.sh startup BUILD_DIR ROUNDS ROWS_FILE
#
# recording: build/tonwiege, with its own settings folder, records through its
# keys (Strg+A) from a real-time source (scripts/test-signal-source.sh), while
# at the same moment on the same source
#   parecord | tee FILE | lame     (the same job: WAV data and MP3),
#   parecord | lame                (MP3 only),
#   gst-launch-1.0 pulsesrc ! tee ! wavenc, lamemp3enc   (where installed)
# record too.  CPU of whole process trees (the program with its lame child),
# per second of wall time after the warm-up; the program's own process
# without lame against parecord; the program's resident memory at both ends
# of the measured span; voluntary context switches (wake-ups), also of the
# idle window before the recording.
#
# startup: the time from start to the window mapped and to its first drawing,
# seen from outside by bench_window_mapped, for build/tonwiege and for a
# minimal Qt 6 window (bench_minimal_window), in turns, ROUNDS times each
# after one unmeasured start of each (file caches; the program writes its
# settings file, as on every later start); medians.  Needs an X server
# without a window manager (TW_X_WM=none).
#
# Rows for the ratio table go to ROWS_FILE, tab-separated: label, ours,
# peer, ratio.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
mode=${1:?mode}
build=${2:?build folder}

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-program-bench.XXXXXX")
started=() # pids this script started, ended at exit
signal_state=""
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$signal_state" ]; then "$repo/scripts/test-signal-source.sh" stop "$signal_state"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/bench-lib.sh
source "$here/bench-lib.sh"

rows_file=""
row() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$rows_file"; }

# Polls `condition` (a command) every 50 ms for at most $1 seconds.
wait_for() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 20; i++)); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  return 1
}

recording() {
  local seconds=${3:?seconds} warmup=${4:?warm-up}
  rows_file=${5:?rows file}
  mkdir -p "$work/home/config"
  signal_state=$("$repo/scripts/test-signal-source.sh" start tw_program synth sine 440 vol -12dB)
  # The program records from the standard device, as it opens it.
  local previous_source
  previous_source=$(pactl get-default-source)
  pactl set-default-source tw_program

  # A settings folder of its own; env execs the program, so $! is its pid.
  env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" "$build/tonwiege" \
    >"$work/program.log" 2>&1 &
  local program=$!
  started+=("$program")
  local window
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tonwiege V' | head -n 1) || {
    echo "program-bench: the program's window did not appear" >&2
    cat "$work/program.log" >&2
    exit 1
  }
  xdotool windowactivate --sync "$window"

  # The idle window, once it has settled.
  sleep 1
  local idle0 idle1 t0 t1
  t0=$(now)
  idle0=$(switches "$program")
  sleep 5
  idle1=$(switches "$program")
  t1=$(now)
  local idle_wakeups
  idle_wakeups=$(calc "%.1f" "(b - a) / (t1 - t0)" -v a="$idle0" -v b="$idle1" -v t0="$t0" -v t1="$t1")

  local gst=""
  if command -v gst-launch-1.0 >/dev/null && gst-inspect-1.0 pulsesrc >/dev/null 2>&1 &&
     gst-inspect-1.0 wavenc >/dev/null 2>&1 && gst-inspect-1.0 lamemp3enc >/dev/null 2>&1; then
    gst=yes
  fi

  # Everyone at the same moment: the peers, then the program's key.
  local tee_parecord tee_tee tee_lame mp3_parecord mp3_lame
  start_peer_pipes tw_program
  local gst_pid=""
  if [ -n "$gst" ]; then
    gst-launch-1.0 -q -e pulsesrc device=tw_program \
      ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! tee name=t \
      t. ! queue ! wavenc ! filesink location="$work/gst.wav" \
      t. ! queue ! lamemp3enc target=bitrate bitrate=256 cbr=true \
      ! filesink location="$work/gst.mp3" >"$work/gst.log" 2>&1 &
    gst_pid=$!
    started+=("$gst_pid")
  fi
  xdotool key --clearmodifiers ctrl+a

  local program_lame=""
  find_lame() { program_lame=$(pgrep -P "$program" -x lame || true); [ -n "$program_lame" ]; }
  wait_for 20 find_lame || {
    echo "program-bench: Strg+A started no recording (no lame under the program)" >&2
    cat "$work/program.log" >&2
    exit 1
  }
  sleep "$warmup"

  snapshot() {
    local -n into=$1
    into[wall]=$(now)
    into[program]=$(cpu_ns "$program")
    into[program_lame]=$(cpu_ns "$program_lame")
    into[gst]=$([ -n "$gst_pid" ] && cpu_ns "$gst_pid" || echo 0)
    into[program_rss]=$(rss_kib "$program")
    into[gst_rss]=$([ -n "$gst_pid" ] && rss_kib "$gst_pid" || echo 0)
    into[program_switches]=$(switches "$program")
    snapshot_peers "$1"
  }
  local -A first last
  snapshot first
  sleep "$seconds"
  snapshot last

  # The program stops by its key and finishes its MP3; the pipes end on
  # SIGINT (gst-launch -e finishes its files first).
  xdotool key --clearmodifiers ctrl+a
  lame_gone() { ! kill -0 "$program_lame" 2>/dev/null; }
  wait_for 30 lame_gone || echo "program-bench: the program's encoder did not end" >&2
  kill -INT "$tee_parecord" "$mp3_parecord" ${gst_pid:+"$gst_pid"} 2>/dev/null || true
  wait "$tee_parecord" "$tee_tee" "$tee_lame" "$mp3_parecord" "$mp3_lame" ${gst_pid:+"$gst_pid"} \
    2>/dev/null || true
  local folder="$work/home/config/Tonwiege"
  echo "recorded in all: tonwiege $(wav_seconds "$folder/bass.wav.tmp") s (WAV) /" \
    "$(mp3_seconds "$folder/bass.mp3.tmp") s (MP3)," \
    "parecord|tee|lame $(raw_seconds "$work/tee.wav.raw") s / $(mp3_seconds "$work/tee.mp3") s," \
    "parecord|lame $(mp3_seconds "$work/mp3only.mp3") s" \
    "${gst:+, gstreamer $(wav_seconds "$work/gst.wav") s / $(mp3_seconds "$work/gst.mp3") s}"
  # The same sound in every file: the RMS level (dBFS) of each recording.
  echo "RMS level: tonwiege $(rms_db "$folder/bass.wav.tmp") dB," \
    "parecord|tee|lame $(rms_db "$work/tee.wav.raw" -t raw -r 44100 -e signed -b 16 -c 2) dB" \
    "${gst:+, gstreamer $(rms_db "$work/gst.wav") dB}"
  # A signal ends the program as a logout does (the recording stays for its
  # next start, in this throw-away folder).
  kill -TERM "$program"
  wait "$program" 2>/dev/null || true
  started=()
  pactl set-default-source "$previous_source"

  local wall
  wall=$(calc "%.3f" "t1 - t0" -v t1="${last[wall]}" -v t0="${first[wall]}")
  per_second() {
    calc "%.4f" "(b - a) / 1e9 / w" -v a="${first[$1]}" -v b="${last[$1]}" -v w="$wall"
  }
  local own lame_cpu total tee_cpu mp3_cpu parecord_cpu gst_cpu
  own=$(per_second program)
  lame_cpu=$(per_second program_lame)
  total=$(calc "%.4f" "a + b" -v a="$own" -v b="$lame_cpu")
  tee_cpu=$(per_second tee)
  mp3_cpu=$(per_second mp3)
  parecord_cpu=$(per_second tee_parecord)
  gst_cpu=$(per_second gst)
  echo "CPU s per recorded s: tonwiege $total (own process $own, lame $lame_cpu)," \
    "parecord|tee|lame $tee_cpu (parecord $parecord_cpu), parecord|lame $mp3_cpu" \
    "${gst:+, gstreamer $gst_cpu}"
  local r0=${first[program_rss]} r1=${last[program_rss]}
  echo "RSS: tonwiege (without lame) $r0 -> $r1 KiB (grew $((r1 - r0)) KiB in ${wall} s)," \
    "parecord|tee|lame ${last[tee_rss]} KiB, parecord|lame ${last[mp3_rss]} KiB" \
    "${gst:+, gstreamer ${last[gst_rss]} KiB}"
  local busy_wakeups peer_wakeups
  busy_wakeups=$(calc "%.1f" "(b - a) / w" -v a="${first[program_switches]}" \
    -v b="${last[program_switches]}" -v w="$wall")
  peer_wakeups=$(calc "%.1f" "(b - a) / w" -v a="${first[tee_switches]}" \
    -v b="${last[tee_switches]}" -v w="$wall")
  echo "voluntary context switches per s: tonwiege (without lame) $busy_wakeups while recording," \
    "$idle_wakeups idle; parecord + tee $peer_wakeups"

  row "program: CPU per recorded s, WAV + MP3" "$total" "parecord|tee|lame $tee_cpu" \
    "$(ratio "$total" "$tee_cpu")"
  row "program: CPU per recorded s, vs MP3 only" "$total" "parecord|lame $mp3_cpu" \
    "$(ratio "$total" "$mp3_cpu")"
  if [ -n "$gst" ]; then
    row "program: CPU per recorded s, vs GStreamer" "$total" "gst-launch $gst_cpu" \
      "$(ratio "$total" "$gst_cpu")"
  fi
  row "program: own process without lame" "$own" "parecord $parecord_cpu" \
    "$(ratio "$own" "$parecord_cpu")"
  row "program: RSS growth while recording (KiB)" "$((r1 - r0))" "limit 4096" \
    "$(calc "%.2f" "g / 4096" -v g="$((r1 - r0))")"
  row "program: RSS while recording (KiB)" "$r1" "parecord|lame ${last[mp3_rss]}" \
    "$(ratio "$r1" "${last[mp3_rss]}")"
  if [ -n "$gst" ]; then
    row "program: RSS while recording (KiB)" "$r1" "gst-launch ${last[gst_rss]}" \
      "$(ratio "$r1" "${last[gst_rss]}")"
  fi
  row "program: wake-ups per s while recording" "$busy_wakeups" "parecord + tee $peer_wakeups" \
    "$(ratio "$busy_wakeups" "$peer_wakeups")"
  row "program: wake-ups per s while idle" "$idle_wakeups" "-" "-"
}

startup() {
  local rounds=${3:?rounds}
  rows_file=${4:?rows file}
  mkdir -p "$work/home/config"
  local watcher=$build/bench/bench_window_mapped
  local -A mapped drawn
  # One start of each first, unmeasured; then in turns.
  local round which out
  for ((round = 0; round <= rounds; round++)); do
    for which in minimal program; do
      if [ "$which" = minimal ]; then
        out=$("$watcher" "Minimal Qt window" "$build/bench/bench_minimal_window" 2>"$work/err")
      else
        # Its own settings folder, handed down through the watcher: both
        # programs are started by the same single exec.
        out=$(HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
          "$watcher" "Tonwiege V" "$build/tonwiege" 2>"$work/err")
      fi || {
        echo "program-bench: $which did not show its window" >&2
        cat "$work/err" >&2
        exit 1
      }
      [ "$round" -gt 0 ] || continue
      mapped[$which]+=" $(awk '/^mapped_seconds:/ { print $2 }' <<<"$out")"
      drawn[$which]+=" $(awk '/^drawn_seconds:/ { print $2 }' <<<"$out")"
    done
  done
  local m_ours m_min d_ours d_min
  # shellcheck disable=SC2086 # the lists are numbers separated by blanks
  {
    m_ours=$(median ${mapped[program]})
    m_min=$(median ${mapped[minimal]})
    d_ours=$(median ${drawn[program]})
    d_min=$(median ${drawn[minimal]})
  }
  echo "start to window mapped, median of $rounds: tonwiege $m_ours s, minimal Qt window $m_min s"
  echo "  tonwiege:${mapped[program]}"
  echo "  minimal: ${mapped[minimal]}"
  echo "start to first drawing, median of $rounds: tonwiege $d_ours s, minimal Qt window $d_min s"
  row "start to window mapped (s)" "$m_ours" "minimal Qt window $m_min" "$(ratio "$m_ours" "$m_min")"
  row "start to window drawn (s)" "$d_ours" "minimal Qt window $d_min" "$(ratio "$d_ours" "$d_min")"
}

case "$mode" in
  recording) recording "$@" ;;
  startup) startup "$@" ;;
  *)
    echo "usage: $0 recording BUILD SECONDS WARMUP ROWS | startup BUILD ROUNDS ROWS" >&2
    exit 2
    ;;
esac
