#!/usr/bin/env bash
# Runs the benchmarks against a private sound server and compares Tonwiege's
# costs with the everyday ways of doing the same job.  Ratios come last.
#
#   bench/run-benchmarks.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR defaults to ./build (holding bench/bench_record and
# bench/bench_effects); SECONDS (default 30) is how long the recordings are
# measured, after a few seconds of warm-up.
#
# Recording: one real-time source (a null sink fed by sox | pacat, its
# monitor remapped as a source; scripts/test-signal-source.sh) playing a
# 440 Hz tone at -12 dBFS, recorded at the same moment by
#   - Tonwiege's engine (bench_record: WAV file written per buffer, the real
#     lame fed through the encoder pipe, level and position read once a
#     second; the window's own timers belong to the whole-program row),
#   - parecord | tee FILE | lame   (the same job: WAV data and MP3),
#   - parecord | lame              (MP3 only).
# CPU is user + system time of every process involved, the encoder included,
# read from /proc (the scheduler's account per thread) between the end of the warm-up and the end of the run (so
# starting the programs is not counted), per second of wall time, which is a
# second of recorded sound on a real-time source.  Since all recorders share
# the source, it delivers to each in pieces of the size the most demanding
# one asks for, as a sound card would.  Resident memory and voluntary
# context switches (wake-ups) come from /proc at the same two moments.
#
# Effects: bench_effects gives the thread CPU time of the echo, the reverb
# and the level meter per second of sound; sox's echo and reverb are timed
# on the same length of noise (the effect's CPU time is sox's time with it
# minus sox's time without it).
#
# Durability: bench_sync appends sound as fast as the disk takes it and
# times the syncer's header refresh + fdatasync every three seconds of
# sound: the wall time per recorded second, and the longest single sync
# (spent on the syncer's thread, never on the recording thread).
#
# The window's timers: bench_window_idle runs the real window offscreen and
# counts its timer events while idle (the level meter's timer must not run
# then), while F7 measures the recording device, and while recording.
#
# The whole program: build/tonwiege under a private X server records through
# its keys (Strg+A) from the same kind of source, each contender alone in
# turns and then together with parecord | tee | lame and parecord | lame
# (GStreamer, where installed, alone and compared separately); the worse of
# the two settings is the ratio that counts.  Also its resident memory
# against a minimal Qt 6 Widgets window in the same run, its wake-ups while
# idle and recording, and Strg+A to the first sound in its file.  Start to
# window mapped: build/tonwiege against a minimal Qt 6
# window (bench_minimal_window), seen from outside by bench_window_mapped.
# Both in bench/program-bench.sh.  TW_BENCH_SECTIONS picks sections
# (effects engine sync timers program startup wave), TW_STARTUP_ROUNDS the starts
# of each program (default 15), TW_PROGRAM_ROUNDS the rounds of the whole
# program's recording turns (default 2).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${1:-$repo/build}
seconds=${2:-30}
warmup=4
startup_rounds=${TW_STARTUP_ROUNDS:-15}
program_rounds=${TW_PROGRAM_ROUNDS:-2}
build=$(cd "$build" && pwd)

for tool in lame parecord pacat pactl sox pgrep /usr/bin/time Xvfb xauth xdotool openbox \
  dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "run-benchmarks: $tool is missing" >&2; exit 1; }
done
for program in bench/bench_record bench/bench_effects bench/bench_sync bench/bench_window_idle \
  bench/bench_window_mapped bench/bench_minimal_window bench/bench_first_byte tonwiege; do
  [ -x "$build/$program" ] || {
    echo "run-benchmarks: $build/$program is not built" >&2
    exit 1
  }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-bench.XXXXXX")
server_base=""
signal_state=""
started=() # pids of the processes this script started, ended at exit
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$signal_state" ]; then "$repo/scripts/test-signal-source.sh" stop "$signal_state"; fi
  if [ -n "$server_base" ]; then "$repo/scripts/test-sound-server.sh" stop "$server_base"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Rows of the final table: label, ours, peer and ratio, tab-separated.
ratios=()
add_ratio() { ratios+=("$1"$'\t'"$2"$'\t'"$3"$'\t'"$4"); }

# The /proc readings and the arithmetic (cpu_ns, rss_kib, switches, now,
# calc, ratio, median, mp3_seconds, raw_seconds, wav_seconds).
# shellcheck source=bench/bench-lib.sh
source "$here/bench-lib.sh"

# --- effects --------------------------------------------------------------

# Best-of-three CPU seconds (user + system) of `sox noise.wav -n EFFECT...`.
sox_cpu() {
  local best="" cpu i
  for i in 1 2 3; do
    /usr/bin/time -f "%U %S" -o "$work/sox.time" sox -V1 "$work/noise.wav" -n "$@"
    cpu=$(tail -n 1 "$work/sox.time" | awk '{ printf "%.3f", $1 + $2 }')
    if [ -z "$best" ] || awk -v a="$cpu" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$cpu; fi
  done
  echo "$best"
}

bench_effects_rows() {
  echo "== effects (thread CPU time, 60 s of stereo noise)"
  "$build/bench/bench_effects" 60 2>/dev/null | tee "$work/effects.txt" | grep '^effect'
  local ours_echo ours_reverb
  ours_echo=$(awk '/^cpu_per_audio_second echo:/ { print $3 }' "$work/effects.txt")
  ours_reverb=$(awk '/^cpu_per_audio_second reverb:/ { print $3 }' "$work/effects.txt")
  level_cpu_per_second=$(awk '/^cpu_per_audio_second level:/ { print $3 }' "$work/effects.txt")
  if [ -z "$ours_echo" ] || [ -z "$ours_reverb" ]; then
    echo "run-benchmarks: bench_effects gave no CPU times; effects skipped" >&2
    return 0
  fi

  sox -q -n -r 44100 -c 2 -b 16 "$work/noise.wav" synth 60 whitenoise vol 0.5
  local base reverb echo_
  base=$(sox_cpu)
  reverb=$(sox_cpu reverb)
  echo_=$(sox_cpu echo 1 0.5 500 0.5)
  local sox_reverb_x sox_echo_x ours_reverb_x ours_echo_x
  sox_reverb_x=$(calc "%.0f" "60 / ((r - b) > 0.001 ? (r - b) : 0.001)" -v r="$reverb" -v b="$base")
  sox_echo_x=$(calc "%.0f" "60 / ((e - b) > 0.001 ? (e - b) : 0.001)" -v e="$echo_" -v b="$base")
  ours_reverb_x=$(calc "%.0f" "1 / c" -v c="$ours_reverb")
  ours_echo_x=$(calc "%.0f" "1 / c" -v c="$ours_echo")
  echo "sox reverb: ${sox_reverb_x}x real time, sox echo: ${sox_echo_x}x real time" \
    "(sox without effect ${base} s, with reverb ${reverb} s, with echo ${echo_} s)"
  add_ratio "reverb throughput (x real time)" "$ours_reverb_x" "sox reverb $sox_reverb_x" \
    "$(calc "%.2f" "o / s" -v o="$ours_reverb_x" -v s="$sox_reverb_x")"
  add_ratio "echo throughput (x real time)" "$ours_echo_x" "sox echo $sox_echo_x" \
    "$(calc "%.2f" "o / s" -v o="$ours_echo_x" -v s="$sox_echo_x")"
}

# --- recording ------------------------------------------------------------

bench_engine_recording() {
  echo "== recording ${seconds} s (after ${warmup} s warm-up) from a real-time source"
  signal_state=$("$repo/scripts/test-signal-source.sh" start tw_bench synth sine 440 vol -12dB)

  # All started together, each process on its own so /proc can be read.
  TMPDIR=$work "$build/bench/bench_record" $((seconds * 3 + warmup + 30)) tw_bench 1000 \
    >"$work/ours.txt" 2>&1 &
  local ours=$!
  started+=("$ours")
  local tee_parecord tee_tee tee_lame mp3_parecord mp3_lame
  start_peer_pipes tw_bench

  sleep "$warmup"
  local ours_lame
  ours_lame=$(pgrep -P "$ours" -x lame || true)
  if [ -z "$ours_lame" ]; then
    echo "run-benchmarks: bench_record has no encoder" >&2
    cat "$work/ours.txt" >&2
    exit 1
  fi
  # Every reading at one moment, into the associative array named $1 (the
  # pids are this function's locals, which bash lets the helper see).
  snapshot() {
    local -n into=$1
    into[wall]=$(now)
    into[ours]=$(cpu_ns "$ours")
    into[ours_lame]=$(cpu_ns "$ours_lame")
    into[ours_rss]=$(rss_kib "$ours")
    into[ours_switches]=$(switches "$ours")
    snapshot_peers "$1"
  }
  local -A first last
  snapshot first
  sleep "$seconds"
  snapshot last

  # parecord ends cleanly on SIGINT; the rest of each pipe follows at its end.
  kill -INT "$ours" "$tee_parecord" "$mp3_parecord" 2>/dev/null || true
  wait "$ours" "$tee_parecord" "$tee_tee" "$tee_lame" "$mp3_parecord" "$mp3_lame" 2>/dev/null || true
  started=()
  "$repo/scripts/test-signal-source.sh" stop "$signal_state"
  signal_state=""

  grep '^bench_record:' "$work/ours.txt" || true
  echo "recorded in all: tonwiege $(awk -F': ' '/^recorded_seconds:/ { print $2 }' "$work/ours.txt") s," \
    "parecord|tee|lame $(raw_seconds "$work/tee.wav.raw") s (WAV data) / $(mp3_seconds "$work/tee.mp3") s (MP3)," \
    "parecord|lame $(mp3_seconds "$work/mp3only.mp3") s"

  local wall
  wall=$(calc "%.3f" "t1 - t0" -v t1="${last[wall]}" -v t0="${first[wall]}")
  # CPU seconds per second of the reading `key`.
  per_second() {
    calc "%.4f" "(b - a) / 1e9 / w" -v a="${first[$1]}" -v b="${last[$1]}" -v w="$wall"
  }
  ours_self=$(per_second ours)
  local ours_lame_cpu tee_cpu mp3_cpu parecord_cpu
  ours_lame_cpu=$(per_second ours_lame)
  ours_total=$(calc "%.4f" "a + b" -v a="$ours_self" -v b="$ours_lame_cpu")
  tee_cpu=$(per_second tee)
  mp3_cpu=$(per_second mp3)
  parecord_cpu=$(per_second tee_parecord)
  echo "CPU s per recorded s: tonwiege $ours_total (own process $ours_self, lame $ours_lame_cpu)," \
    "parecord|tee|lame $tee_cpu (parecord $parecord_cpu), parecord|lame $mp3_cpu"
  local ors0=${first[ours_rss]} ors1=${last[ours_rss]} ars0=${first[tee_rss]} ars1=${last[tee_rss]}
  echo "RSS: tonwiege $ors0 -> $ors1 KiB (grew $((ors1 - ors0)) KiB in ${wall} s)," \
    "parecord|tee|lame $ars0 -> $ars1 KiB, parecord|lame ${first[mp3_rss]} -> ${last[mp3_rss]} KiB"
  local ours_wakeups peer_wakeups
  ours_wakeups=$(calc "%.1f" "(b - a) / w" -v a="${first[ours_switches]}" \
    -v b="${last[ours_switches]}" -v w="$wall")
  peer_wakeups=$(calc "%.1f" "(b - a) / w" -v a="${first[tee_switches]}" \
    -v b="${last[tee_switches]}" -v w="$wall")
  echo "voluntary context switches per s: tonwiege (without lame) $ours_wakeups, parecord + tee $peer_wakeups"

  add_ratio "CPU per recorded s, WAV + MP3" "$ours_total" "parecord|tee|lame $tee_cpu" "$(ratio "$ours_total" "$tee_cpu")"
  add_ratio "CPU per recorded s, vs MP3 only" "$ours_total" "parecord|lame $mp3_cpu" "$(ratio "$ours_total" "$mp3_cpu")"
  add_ratio "CPU per recorded s, own process without lame" "$ours_self" "parecord $parecord_cpu" "$(ratio "$ours_self" "$parecord_cpu")"
  local before end
  before=$(awk -F': ' '/^rss_before_kib:/ { print $2 }' "$work/ours.txt")
  end=$(awk -F': ' '/^rss_end_kib:/ { print $2 }' "$work/ours.txt")
  if [ -n "$before" ] && [ -n "$end" ]; then
    echo "RSS of bench_record: $before KiB before the recording started, $end KiB at its end"
    add_ratio "RSS growth from before the start (KiB)" "$((end - before))" "limit 4096" \
      "$(calc "%.2f" "g / 4096" -v g="$((end - before))")"
  fi
  add_ratio "RSS growth while recording (KiB)" "$((ors1 - ors0))" "parecord|tee|lame $((ars1 - ars0))" "-"
  add_ratio "RSS while recording (KiB)" "$ors1" "parecord|lame ${last[mp3_rss]}" \
    "$(ratio "$ors1" "${last[mp3_rss]}")"
  add_ratio "wake-ups per s, own process without lame" "$ours_wakeups" "parecord + tee $peer_wakeups" "$(ratio "$ours_wakeups" "$peer_wakeups")"
}

bench_level_share() {
  [ -n "${level_cpu_per_second:-}" ] && [ -n "${ours_self:-}" ] || return 0
  local share_own share_all
  share_own=$(calc "%.2f" "100 * l / o" -v l="$level_cpu_per_second" -v o="$ours_self")
  share_all=$(calc "%.2f" "100 * l / o" -v l="$level_cpu_per_second" -v o="$ours_total")
  echo "== level measurement: ${level_cpu_per_second} s CPU per recorded s," \
    "${share_all} % of the recording's CPU (${share_own} % of the own process without lame)"
  add_ratio "level measurement, share of recording CPU (%)" "$share_all" "limit 2" \
    "$(calc "%.3f" "s / 2" -v s="$share_all")"
}

bench_window_timers() {
  echo "== window timers (offscreen, 5 s a phase)"
  if ! TMPDIR=$work QT_QPA_PLATFORM=offscreen "$build/bench/bench_window_idle" 5 \
    >"$work/window.txt" 2>"$work/window.err"; then
    echo "run-benchmarks: bench_window_idle failed" >&2
    cat "$work/window.err" >&2
    return 0
  fi
  local idle_events idle_active measure_ticks measure_s recording_events after_active
  idle_events=$(awk -F': ' '/^idle_timer_events_per_second:/ { print $2 }' "$work/window.txt")
  idle_active=$(awk -F': ' '/^idle_level_timer_active:/ { print $2 }' "$work/window.txt")
  measure_ticks=$(awk -F': ' '/^measure_level_ticks_per_second:/ { print $2 }' "$work/window.txt")
  measure_s=$(awk -F': ' '/^measure_seconds:/ { print $2 }' "$work/window.txt")
  recording_events=$(awk -F': ' '/^recording_timer_events_per_second:/ { print $2 }' "$work/window.txt")
  local recording_wakes
  recording_wakes=$(awk -F': ' '/^recording_socket_events_per_second:/ { print $2 }' "$work/window.txt")
  after_active=$(awk -F': ' '/^after_level_timer_active:/ { print $2 }' "$work/window.txt")
  echo "idle: ${idle_events} timer events per s, level timer running: $([ "$idle_active" = 1 ] && echo yes || echo no);" \
    "F7 while idle: ${measure_ticks} level-timer ticks per s for ${measure_s} s, then it stops;" \
    "recording: ${recording_events} timer events and ${recording_wakes} wake-ups by the recording thread per s; level timer running afterwards: $([ "$after_active" = 1 ] && echo yes || echo no)"
  add_ratio "window timer events per s while idle" "$idle_events" "limit 0" "-"
}

# Rows that bench/program-bench.sh wrote, into the final table.
add_rows_from() {
  local label ours peer r
  [ -f "$1" ] || return 0
  while IFS=$'\t' read -r label ours peer r; do add_ratio "$label" "$ours" "$peer" "$r"; done <"$1"
}

# The whole program (build/tonwiege) recording under a private X server with
# a window manager, started by its keys, against the same peers and, where
# installed, GStreamer, all on one real-time source (bench/program-bench.sh).
bench_program_recording() {
  echo "== whole program under Xvfb: recording ${seconds} s (after ${warmup} s warm-up), started by Strg+A," \
    "$program_rounds rounds, each alone in turns, then together"
  "$repo/scripts/test-x-server.sh" run dbus-run-session -- \
    bash "$here/program-bench.sh" recording "$build" "$seconds" "$warmup" "$work/program.rows" \
    "$program_rounds"
  add_rows_from "$work/program.rows"
}

# Start to window mapped (and drawn), against a minimal Qt 6 window built by
# the bench, both seen from outside under a private X server without a window
# manager (bench/program-bench.sh).
bench_startup() {
  echo "== start to window mapped: ${startup_rounds} starts each, medians"
  TW_X_WM=none "$repo/scripts/test-x-server.sh" run dbus-run-session -- \
    bash "$here/program-bench.sh" startup "$build" "$startup_rounds" "$work/startup.rows"
  add_rows_from "$work/startup.rows"
}

# The recording made durable: the syncer's fdatasync every few seconds, its
# wall time per recorded second, on the disk of the benchmark's folder.
bench_recording_sync() {
  echo "== recording made durable: header refresh + fdatasync, 120 s of sound"
  "$build/bench/bench_sync" 120 "$work" | tee "$work/sync.txt"
  local per_second worst
  per_second=$(awk '/^sync_ms_per_recorded_second:/ { print $2 }' "$work/sync.txt")
  worst=$(awk '/^sync_worst_ms:/ { print $2 }' "$work/sync.txt")
  add_ratio "fdatasync ms per recorded s (off the rec. thread)" "$per_second" "no sync 0" "-"
  add_ratio "longest single fdatasync (ms)" "$worst" "period 3000" "-"
}

# Saving and appending 1 GiB against cp / cat >> with the file synced
# (bench/run-wave-bench.sh).
bench_wave() {
  echo "== save and append 1 GiB (best of 3)"
  TW_WAVE_ROWS="$work/wave.rows" bash "$here/run-wave-bench.sh" "$build"
  add_rows_from "$work/wave.rows"
}

eval "$("$repo/scripts/test-sound-server.sh" start)"
server_base=$TW_PULSE_BASE

# TW_BENCH_SECTIONS picks some of them (while working on one).
sections=" ${TW_BENCH_SECTIONS:-effects engine sync timers program startup wave} "
[[ $sections == *" effects "* ]] && bench_effects_rows
[[ $sections == *" engine "* ]] && bench_engine_recording && bench_level_share
[[ $sections == *" sync "* ]] && bench_recording_sync
[[ $sections == *" timers "* ]] && bench_window_timers
[[ $sections == *" program "* ]] && bench_program_recording
[[ $sections == *" startup "* ]] && bench_startup
[[ $sections == *" wave "* ]] && bench_wave

echo
echo "== ratios (tonwiege / peer; below 1 is better for CPU and memory, above 1 for throughput)"
for row in "${ratios[@]}"; do
  IFS=$'\t' read -r label ours peer ratio <<<"$row"
  printf '%-48s %10s  vs %-28s ratio %s\n' "$label" "$ours" "$peer" "$ratio"
done
