#!/usr/bin/env bash
# The whole program, measured as a user runs it: run by run-benchmarks.sh
# inside a private X server (scripts/test-x-server.sh) and a private D-Bus
# session, against the sound server the environment points at.
#
#   program-bench.sh recording BUILD_DIR SECONDS WARMUP ROWS_FILE [ROUNDS]
#   program-bench.sh startup BUILD_DIR ROUNDS ROWS_FILE
#
# recording: build/tonwiege, each time with a fresh settings folder, records
# through its keys (Strg+A) from a real-time source
# (scripts/test-signal-source.sh), in two settings, ROUNDS times (default 2):
#   alone: each contender alone on the source, in turns: the program,
#     parecord | tee FILE | lame (the same job: WAV data and MP3),
#     parecord | lame (MP3 only), and where installed GStreamer
#     (pulsesrc ! tee ! wavenc, lamemp3enc), which is compared separately;
#   together: the program and the two pipes at the same moment (without
#     GStreamer: its small reads make the server hand every reader small
#     pieces, which costs the pipes more than the program).
# CPU of whole process trees per second of wall time after the warm-up,
# medians over the rounds, and for each comparison the worse ratio of the
# two settings; the program's own process without lame against parecord;
# its lame against lame encoding the same recording from the file; resident
# memory while recording against a minimal Qt 6 Widgets window measured in
# the same run; voluntary context switches (wake-ups), also of the idle
# window; Strg+A to the first sound in the recording's file
# (bench_first_byte), from a source that works in 10 ms pieces, against
# parecord's start to its first byte.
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

# CPU (per second of wall time), resident memory and wake-ups (voluntary
# context switches per second) of groups of processes over SECONDS:
#   span SECONDS NAME=PID[,PID...]...
# into the caller's associative arrays per_s, rss and wakeups (by NAME).
span() {
  local seconds=$1 spec name t0 t1
  shift
  local -A c0 s0
  local pids
  t0=$(now)
  for spec in "$@"; do
    name=${spec%%=*}
    pids=${spec#*=}
    pids=${pids//,/ }
    # shellcheck disable=SC2086 # a list of pids
    {
      c0[$name]=$(cpu_ns $pids)
      s0[$name]=$(switches $pids)
    }
  done
  sleep "$seconds"
  t1=$(now)
  for spec in "$@"; do
    name=${spec%%=*}
    pids=${spec#*=}
    pids=${pids//,/ }
    # shellcheck disable=SC2086 # a list of pids
    {
      per_s[$name]=$(calc "%.4f" "(b - a) / 1e9 / (t1 - t0)" -v a="${c0[$name]}" \
        -v b="$(cpu_ns $pids)" -v t0="$t0" -v t1="$t1")
      wakeups[$name]=$(calc "%.1f" "(b - a) / (t1 - t0)" -v a="${s0[$name]}" \
        -v b="$(switches $pids)" -v t0="$t0" -v t1="$t1")
      rss[$name]=$(rss_kib $pids)
    }
  done
}

# Results of every turn, appended: "name value" lines in $work/results.
note() { echo "$1 $2" >>"$work/results"; }
# The values noted under a name, blank-separated.
noted() { awk -v n="$1" '$1 == n { printf "%s ", $2 }' "$work/results"; }
noted_median() {
  # shellcheck disable=SC2046 # the values are numbers
  median $(noted "$1")
}

gst=""
if command -v gst-launch-1.0 >/dev/null && gst-inspect-1.0 pulsesrc >/dev/null 2>&1 &&
  gst-inspect-1.0 wavenc >/dev/null 2>&1 && gst-inspect-1.0 lamemp3enc >/dev/null 2>&1; then
  gst=yes
fi

# One turn of the program: a fresh settings folder, started, its window
# active, then (with "idle") 5 s of the idle window measured; Strg+A, timed
# to the first sound in its file; after the warm-up the span, with the peer
# pipes on the same source when TOGETHER is "together"; Strg+A again and
# its encoder waited for; ended by a signal, as a logout does.
#   program_turn ROUND TOGETHER IDLE
program_turn() {
  local round=$1 together=$2 idle=$3
  local home=$work/home-$round-$together
  mkdir -p "$home/config"
  env HOME="$home" XDG_CONFIG_HOME="$home/config" "$build/tonwiege" >"$work/program.log" 2>&1 &
  local program=$!
  started+=("$program")
  local window
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tonwiege V' | head -n 1) || {
    echo "program-bench: the program's window did not appear" >&2
    cat "$work/program.log" >&2
    exit 1
  }
  xdotool windowactivate --sync "$window"
  local -A per_s rss wakeups
  if [ "$idle" = idle ]; then
    sleep 1 # settled
    span 5 program="$program"
    note idle_wakeups "${wakeups[program]}"
    note idle_cpu "${per_s[program]}"
  fi
  local tee_parecord tee_tee tee_lame mp3_parecord mp3_lame
  if [ "$together" = together ]; then
    start_peer_pipes tw_program
    sleep 1 # the pipes are reading
  fi
  local folder="$home/config/Tonwiege" first=""
  if [ "$together" = first ]; then
    # The key as xdotool sends it everywhere else here (--clearmodifiers),
    # and without that option, which makes the toolkit read the keyboard
    # map again (a real keyboard does not).
    local -a xdo=(xdotool key --clearmodifiers)
    [ "$((round % 2))" = 0 ] && xdo=(xdotool key)
    first=$("$build/bench/bench_first_byte" "$folder/bass.wav.tmp" 44 -- \
      "${xdo[@]}" ctrl+a | awk '/^first_byte_seconds:/ { print $2 }')
    [ -n "$first" ] && note "first_byte${xdo[2]:+_clear}" "$first"
  else
    xdotool key --clearmodifiers ctrl+a
  fi
  local program_lame=""
  find_lame() { program_lame=$(pgrep -P "$program" -x lame || true); [ -n "$program_lame" ]; }
  wait_for 20 find_lame || {
    echo "program-bench: Strg+A started no recording (no lame under the program)" >&2
    cat "$work/program.log" >&2
    exit 1
  }
  [ "$together" = first ] || sleep "$warmup"
  if [ "$together" = first ]; then
    : # only the start was measured
  elif [ "$together" = together ]; then
    span "$seconds" own="$program" lame="$program_lame" \
      tee="$tee_parecord,$tee_tee,$tee_lame" parecord="$tee_parecord" mp3="$mp3_parecord,$mp3_lame"
    note tee_together "${per_s[tee]}"
    note parecord_together "${per_s[parecord]}"
    note mp3_together "${per_s[mp3]}"
  else
    thread_ns "$program" >"$work/threads.0"
    # TW_BENCH_PERF=FILE: the first such span also profiled (perf record -g).
    local profiler=""
    if [ -n "${TW_BENCH_PERF:-}" ] && [ ! -e "$TW_BENCH_PERF" ]; then
      perf record -q -g -p "$program" -o "$TW_BENCH_PERF" -- sleep "$seconds" >/dev/null 2>&1 &
      profiler=$!
    fi
    span "$seconds" own="$program" lame="$program_lame"
    [ -z "$profiler" ] || wait "$profiler" || true
    thread_ns "$program" >"$work/threads.1"
    echo "  round $round, tonwiege alone: CPU s per s of each thread:" \
      "$(thread_share "$work/threads.0" "$work/threads.1" "$seconds" | tr '\n' ';')"
    note rss_alone "${rss[own]}"
    note busy_wakeups "${wakeups[own]}"
  fi
  if [ "$together" != first ]; then
    note "own_$together" "${per_s[own]}"
    note "lame_$together" "${per_s[lame]}"
    note "total_$together" "$(calc "%.4f" "a + b" -v a="${per_s[own]}" -v b="${per_s[lame]}")"
  fi

  xdotool key --clearmodifiers ctrl+a
  lame_gone() { ! kill -0 "$program_lame" 2>/dev/null; }
  wait_for 30 lame_gone || echo "program-bench: the program's encoder did not end" >&2
  if [ "$together" = together ]; then
    kill -INT "$tee_parecord" "$mp3_parecord" 2>/dev/null || true
    wait "$tee_parecord" "$tee_tee" "$tee_lame" "$mp3_parecord" "$mp3_lame" 2>/dev/null || true
  elif [ "$together" = alone ]; then
    # lame alone on the same sound from the file, as the program runs it.
    local TIMEFORMAT='%3U %3S' cpu audio
    cpu=$({ time lame --quiet -s 44100 -b 256 "$folder/bass.wav.tmp" "$work/file.mp3" \
      2>/dev/null; } 2>&1 | awk '{ print $1 + $2 }')
    audio=$(wav_seconds "$folder/bass.wav.tmp")
    note lame_file "$(calc "%.4f" "c / a" -v c="$cpu" -v a="$audio")"
  fi
  echo "  round $round, tonwiege $together: $(wav_seconds "$folder/bass.wav.tmp") s recorded," \
    "RMS $(rms_db "$folder/bass.wav.tmp") dB${first:+; first sound in the file $first s after Strg+A}"
  kill -TERM "$program"
  wait "$program" 2>/dev/null || true
  started=()
}

# One turn of a peer alone on the source: tee (parecord | tee | lame), mp3
# (parecord | lame) or gst (GStreamer's pipeline doing the same job).
peer_turn() {
  local which=$1
  local tee_parecord tee_tee tee_lame mp3_parecord mp3_lame gst_pid
  local -A per_s rss wakeups
  case "$which" in
    tee)
      start_tee_pipe tw_program
      sleep "$warmup"
      span "$seconds" tee="$tee_parecord,$tee_tee,$tee_lame" parecord="$tee_parecord"
      note parecord_alone "${per_s[parecord]}"
      note tee_rss "${rss[tee]}"
      note tee_wakeups "$(calc "%.1f" "a" -v a="${wakeups[tee]}")"
      kill -INT "$tee_parecord" 2>/dev/null || true
      wait "$tee_parecord" "$tee_tee" "$tee_lame" 2>/dev/null || true
      ;;
    mp3)
      start_mp3_pipe tw_program
      sleep "$warmup"
      span "$seconds" mp3="$mp3_parecord,$mp3_lame"
      note mp3_rss "${rss[mp3]}"
      kill -INT "$mp3_parecord" 2>/dev/null || true
      wait "$mp3_parecord" "$mp3_lame" 2>/dev/null || true
      ;;
    gst)
      gst-launch-1.0 -q -e pulsesrc device=tw_program \
        ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! tee name=t \
        t. ! queue ! wavenc ! filesink location="$work/gst.wav" \
        t. ! queue ! lamemp3enc target=bitrate bitrate=256 cbr=true \
        ! filesink location="$work/gst.mp3" >"$work/gst.log" 2>&1 &
      gst_pid=$!
      started+=("$gst_pid")
      sleep "$warmup"
      span "$seconds" gst="$gst_pid"
      note gst_rss "${rss[gst]}"
      kill -INT "$gst_pid" 2>/dev/null || true
      wait "$gst_pid" 2>/dev/null || true
      ;;
  esac
  note "${which}_alone" "${per_s[$which]}"
  started=()
}

# parecord's own start to its first byte in its file, on the source $1.
# (Starting it after the same xdotool command would count xdotool's whole
# run, its key delay and the modifiers put back, against parecord, while the
# program has its key before xdotool ends.)
parecord_first_byte() {
  rm -f "$work/first.raw"
  "$build/bench/bench_first_byte" "$work/first.raw" 0 -- \
    "${peer_parecord[@]}" --device="$1" "$work/first.raw" |
    awk '/^first_byte_seconds:/ { print $2 }'
}

# The minimal Qt 6 Widgets window's resident memory, settled.
minimal_window_rss() {
  "$build/bench/bench_minimal_window" >/dev/null 2>&1 &
  local pid=$!
  started+=("$pid")
  timeout 30 xdotool search --sync --onlyvisible --name '^Minimal Qt window' >/dev/null
  sleep 1
  rss_kib "$pid"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  started=()
}

recording() {
  seconds=${3:?seconds}
  warmup=${4:?warm-up}
  rows_file=${5:?rows file}
  local rounds=${6:-2}
  : >"$work/results"
  signal_state=$("$repo/scripts/test-signal-source.sh" start tw_program synth sine 440 vol -12dB)
  # The program records from the standard device, as it opens it.
  local previous_source
  previous_source=$(pactl get-default-source)
  pactl set-default-source tw_program

  # Each alone on the source, in turns; then the program together with the
  # two pipes (without GStreamer, whose small reads make the server hand
  # everyone small pieces).
  local round which
  for ((round = 1; round <= rounds; round++)); do
    program_turn "$round" alone "$([ "$round" = 1 ] && echo idle || echo busy)"
    for which in tee mp3 ${gst:+gst}; do peer_turn "$which"; done
    program_turn "$round" together busy
  done
  "$repo/scripts/test-signal-source.sh" stop "$signal_state"
  signal_state=""

  # Strg+A to the first sound in the file, from a source that works in
  # 10 ms pieces whoever reads it (as a sound card at low latency), against
  # parecord's start to its first byte; in turns.
  signal_state=$(TW_SIGNAL_LATENCY_MS=30 "$repo/scripts/test-signal-source.sh" \
    start tw_program synth sine 440 vol -12dB)
  pactl set-default-source tw_program
  for ((round = 1; round <= 6 * rounds; round++)); do
    program_turn "$round" first busy
    note parecord_first_byte "$(parecord_first_byte tw_program)"
  done
  local minimal_rss
  minimal_rss=$(minimal_window_rss)
  pactl set-default-source "$previous_source"

  m() { noted_median "$1"; }
  echo "medians of $rounds rounds of ${seconds} s; every reading: $(tr '\n' ';' <"$work/results")"
  local total_a own_a lame_a tee_a mp3_a pr_a total_t own_t tee_t mp3_t pr_t
  total_a=$(m total_alone) own_a=$(m own_alone) lame_a=$(m lame_alone)
  tee_a=$(m tee_alone) mp3_a=$(m mp3_alone) pr_a=$(m parecord_alone)
  total_t=$(m total_together) own_t=$(m own_together)
  tee_t=$(m tee_together) mp3_t=$(m mp3_together) pr_t=$(m parecord_together)
  echo "CPU s per recorded s, alone: tonwiege $total_a (own process $own_a, lame $lame_a)," \
    "parecord|tee|lame $tee_a (parecord $pr_a), parecord|lame $mp3_a" \
    "${gst:+, gstreamer $(m gst_alone)}"
  echo "CPU s per recorded s, together: tonwiege $total_t (own process $own_t," \
    "lame $(m lame_together)), parecord|tee|lame $tee_t (parecord $pr_t), parecord|lame $mp3_t"
  # The worse of the two settings.
  worse() {
    local a b
    a=$(ratio "$1" "$2")
    b=$(ratio "$3" "$4")
    awk -v a="$a" -v b="$b" 'BEGIN { print (a > b) ? a : b }'
  }
  row "program: CPU per recorded s, WAV + MP3, alone" "$total_a" "parecord|tee|lame $tee_a" \
    "$(ratio "$total_a" "$tee_a")"
  row "program: CPU per recorded s, WAV + MP3, together" "$total_t" "parecord|tee|lame $tee_t" \
    "$(ratio "$total_t" "$tee_t")"
  row "program: CPU, WAV + MP3, worse setting" "-" "parecord|tee|lame" \
    "$(worse "$total_a" "$tee_a" "$total_t" "$tee_t")"
  row "program: CPU, vs MP3 only, worse setting" "-" "parecord|lame" \
    "$(worse "$total_a" "$mp3_a" "$total_t" "$mp3_t")"
  row "program: own process without lame, alone" "$own_a" "parecord $pr_a" \
    "$(ratio "$own_a" "$pr_a")"
  row "program: own process without lame, together" "$own_t" "parecord $pr_t" \
    "$(ratio "$own_t" "$pr_t")"
  row "program: own process, worse setting" "-" "parecord" \
    "$(worse "$own_a" "$pr_a" "$own_t" "$pr_t")"
  local lame_file
  lame_file=$(m lame_file)
  row "program: its lame, alone" "$lame_a" "lame on the file $lame_file" \
    "$(ratio "$lame_a" "$lame_file")"
  if [ -n "$gst" ]; then
    row "program: CPU, WAV + MP3, vs GStreamer, alone" "$total_a" "gst-launch $(m gst_alone)" \
      "$(ratio "$total_a" "$(m gst_alone)")"
  fi
  local rss_a
  rss_a=$(m rss_alone)
  row "program: RSS while recording (KiB)" "$rss_a" "minimal Qt window $minimal_rss" \
    "$(ratio "$rss_a" "$minimal_rss")"
  row "program: RSS while recording (KiB)" "$rss_a" "parecord|tee|lame $(m tee_rss)" \
    "$(ratio "$rss_a" "$(m tee_rss)")"
  row "program: wake-ups per s while recording" "$(m busy_wakeups)" \
    "parecord|tee|lame $(m tee_wakeups)" "$(ratio "$(m busy_wakeups)" "$(m tee_wakeups)")"
  row "program: wake-ups per s while idle" "$(noted idle_wakeups)" "limit 0" "-"
  local fb fbc fb_p
  fb=$(m first_byte) fbc=$(m first_byte_clear) fb_p=$(m parecord_first_byte)
  echo "Strg+A to the first sound in the file (s): tonwiege, xdotool key --clearmodifiers:" \
    "$(noted first_byte_clear); plain xdotool key: $(noted first_byte);" \
    "parecord's start to its first byte: $(noted parecord_first_byte)"
  row "program: Strg+A to first sound (xdotool --clearmod.)" "$fbc" \
    "parecord start $fb_p" "$(ratio "$fbc" "$fb_p")"
  row "program: Strg+A to first sound (plain xdotool key)" "$fb" \
    "parecord start $fb_p" "$(ratio "$fb" "$fb_p")"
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
