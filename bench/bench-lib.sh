# Readings and arithmetic shared by the benchmark scripts (sourced, not run).
# They need $work (a scratch folder) set by the script that sources them.

# CPU time (user + system, nanoseconds) of every thread of the given
# processes, from the scheduler's own account (the clock-tick counts of
# /proc/PID/stat are too coarse for processes this light).
cpu_ns() {
  local pid total=0 n
  for pid in "$@"; do
    n=$(cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }')
    total=$((total + n))
  done
  echo "$total"
}

# Resident memory (KiB) of the given processes.
rss_kib() {
  local pid total=0 kib
  for pid in "$@"; do
    kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || continue
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}

# Voluntary context switches of every thread of the given processes.
switches() {
  local pid total=0 n
  for pid in "$@"; do
    n=$(cat /proc/"$pid"/task/*/status 2>/dev/null |
      awk '/^voluntary_ctxt_switches:/ { s += $2 } END { print s + 0 }')
    total=$((total + n))
  done
  echo "$total"
}

# Every thread of a process: "TID NAME CPU_NS" lines.
thread_ns() {
  local task
  for task in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${task##*/}" "$(tr ' ' '_' <"$task/comm" 2>/dev/null)" \
      "$(awk '{ print $1 }' "$task/schedstat" 2>/dev/null)"
  done
}

# CPU s per s of each thread between two thread_ns readings (files) taken
# SECONDS apart, the busiest first: "NAME CPU_PER_S" lines.
thread_share() {
  awk -v w="$3" 'NR == FNR { before[$1] = $3; next }
    { printf "%s %.4f\n", $2, ($3 - before[$1]) / 1e9 / w }' "$1" "$2" | sort -k2 -gr
}

now() { date +%s.%N; }

# awk arithmetic with a fixed format: calc FORMAT EXPRESSION [VAR=VALUE...]
calc() {
  local format=$1 expression=$2
  shift 2
  awk "$@" "BEGIN { printf \"$format\", $expression }"
}

# ours / peer with two decimals; 0 when the peer is 0.
ratio() { calc "%.2f" "(p > 0) ? o / p : 0" -v o="$1" -v p="$2"; }

# The median of the numbers given as arguments.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print 0; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Seconds of audio in an MP3, from its decoded PCM (16-bit stereo 44.1 kHz).
mp3_seconds() {
  lame --quiet --decode "$1" "$work/decoded.wav" 2>/dev/null || { echo 0; return; }
  local bytes
  bytes=$(stat -c %s "$work/decoded.wav")
  rm -f "$work/decoded.wav"
  calc "%.1f" "(b - 44) / 176400" -v b="$bytes"
}

# Seconds of 16-bit stereo 44.1 kHz PCM in a raw file, or in a WAV file
# after its 44-byte header.
raw_seconds() { calc "%.1f" "b / 176400" -v b="$(stat -c %s "$1" 2>/dev/null || echo 0)"; }
wav_seconds() {
  calc "%.1f" "(b > 44 ? b - 44 : 0) / 176400" -v b="$(stat -c %s "$1" 2>/dev/null || echo 0)"
}

# RMS level in dBFS of a sound file: rms_db FILE [sox format options before
# the file, for raw PCM].
rms_db() {
  local file=$1
  shift
  sox "$@" "$file" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4; exit }'
}

# The peers on the real-time source DEVICE:
#   parecord | tee $work/tee.wav.raw | lame $work/tee.mp3   (WAV data and MP3)
#   parecord | lame $work/mp3only.mp3                       (MP3 only)
# each process on its own, so /proc can be read.  start_tee_pipe sets the
# caller's tee_parecord, tee_tee and tee_lame, start_mp3_pipe its
# mp3_parecord and mp3_lame (declare them local first); both add them to the
# caller's `started`.  start_peer_pipes starts both at once.
peer_parecord=(parecord --raw --format=s16le --rate=44100 --channels=2)
peer_lame=(lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -b 256 -)
start_tee_pipe() {
  rm -f "$work/tee.in" "$work/tee.out"
  mkfifo "$work/tee.in" "$work/tee.out"
  "${peer_parecord[@]}" --device="$1" >"$work/tee.in" 2>/dev/null &
  tee_parecord=$!
  tee "$work/tee.wav.raw" <"$work/tee.in" >"$work/tee.out" &
  tee_tee=$!
  "${peer_lame[@]}" "$work/tee.mp3" <"$work/tee.out" 2>/dev/null &
  tee_lame=$!
  started+=("$tee_parecord" "$tee_tee" "$tee_lame")
}
start_mp3_pipe() {
  rm -f "$work/mp3only.in"
  mkfifo "$work/mp3only.in"
  "${peer_parecord[@]}" --device="$1" >"$work/mp3only.in" 2>/dev/null &
  mp3_parecord=$!
  "${peer_lame[@]}" "$work/mp3only.mp3" <"$work/mp3only.in" 2>/dev/null &
  mp3_lame=$!
  started+=("$mp3_parecord" "$mp3_lame")
}
start_peer_pipes() {
  start_tee_pipe "$1"
  start_mp3_pipe "$1"
}

# The peer pipes' readings at this moment (the pids start_peer_pipes set in
# the caller) into the associative array named $1.
snapshot_peers() {
  local -n peers_into=$1
  peers_into[tee]=$(cpu_ns "$tee_parecord" "$tee_tee" "$tee_lame")
  peers_into[tee_parecord]=$(cpu_ns "$tee_parecord")
  peers_into[mp3]=$(cpu_ns "$mp3_parecord" "$mp3_lame")
  peers_into[tee_rss]=$(rss_kib "$tee_parecord" "$tee_tee" "$tee_lame")
  peers_into[mp3_rss]=$(rss_kib "$mp3_parecord" "$mp3_lame")
  peers_into[tee_switches]=$(switches "$tee_parecord" "$tee_tee")
}
