#!/usr/bin/env bash
# Runs the benchmarks against a private sound server and compares the CPU cost
# of a recording with its nearest everyday equivalent.
#
#   bench/run-benchmarks.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR defaults to ./build (holding bench/bench_record and, if built,
# bench/bench_effects); SECONDS (default 20) is the length of both recordings.
#
# 1. bench_effects (if built) prints the speed of the echo and reverb DSP.
# 2. bench_record records SECONDS from the test sine source through the engine
#    with the real lame attached and a WAV file written per buffer.
# 3. The peer: parecord (raw PCM, as a pipe cannot take parecord's WAV output)
#    into lame at the same settings, stopped after SECONDS.
# CPU is user + system time of every process involved (encoder included),
# per second of recorded audio (measured by decoding each MP3), since the
# test source delivers its data in bursts and the peer's stop is not exact.
# The last line is the ratio ours/peer; below 1 means we use less CPU.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${1:-$repo/build}
seconds=${2:-20}
build=$(cd "$build" && pwd)

for tool in lame parecord /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run-benchmarks: $tool is missing" >&2; exit 1; }
done
[ -x "$build/bench/bench_record" ] || {
  echo "run-benchmarks: $build/bench/bench_record is not built" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-bench.XXXXXX")
server_base=""
cleanup() {
  if [ -n "$server_base" ]; then "$repo/scripts/test-sound-server.sh" stop "$server_base"; fi
  rm -rf "$work"
}
trap cleanup EXIT

eval "$("$repo/scripts/test-sound-server.sh" start)"
server_base=$TW_PULSE_BASE

# Seconds of audio in an MP3, from its decoded PCM (16-bit stereo 44.1 kHz).
mp3_seconds() {
  lame --quiet --decode "$1" "$work/decoded.wav"
  local bytes
  bytes=$(stat -c %s "$work/decoded.wav")
  rm -f "$work/decoded.wav"
  awk -v b="$bytes" 'BEGIN { printf "%.3f", (b - 44) / 176400 }'
}

# CPU seconds (user + system) from a /usr/bin/time -f "%U %S" file; a
# non-zero exit (timeout's 124) adds a line before the numbers.
cpu_of() { tail -n 1 "$1" | awk '{ printf "%.3f", $1 + $2 }'; }

if [ -x "$build/bench/bench_effects" ]; then
  "$build/bench/bench_effects"
fi

# Ours: the engine, its WAV writes and its lame, all in bench_record's rusage.
TMPDIR=$work "$build/bench/bench_record" "$seconds" tw_sine | tee "$work/ours.txt"
ours_cpu=$(awk -F': ' '/^tonwiege_cpu_seconds:/ { print $2 }' "$work/ours.txt")
ours_seconds=$seconds

# The peer.  timeout stops parecord with SIGINT, on which it ends cleanly;
# /usr/bin/time around timeout counts parecord too (its reaped child).
/usr/bin/time -f "%U %S" -o "$work/parecord.time" \
  timeout -s INT "$seconds" \
  parecord --raw --device=tw_sine --format=s16le --rate=44100 --channels=2 \
  | /usr/bin/time -f "%U %S" -o "$work/lame.time" \
    lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -b 256 - "$work/peer.mp3" \
    2>/dev/null || true
peer_parecord=$(cpu_of "$work/parecord.time")
peer_lame=$(cpu_of "$work/lame.time")
peer_seconds=$(mp3_seconds "$work/peer.mp3")
echo "peer: ${peer_seconds} s recorded, cpu parecord ${peer_parecord} s, lame ${peer_lame} s"

awk -v oc="$ours_cpu" -v os="$ours_seconds" -v pr="$peer_parecord" -v pl="$peer_lame" \
  -v ps="$peer_seconds" 'BEGIN {
    ours = oc / os; peer = (pr + pl) / ps;
    printf "cpu per recorded second: tonwiege %.4f s, parecord+lame %.4f s\n", ours, peer;
    if (peer <= 0) { print "cpu ratio (tonwiege/parecord+lame): n/a"; exit 1 }
    printf "cpu ratio (tonwiege/parecord+lame): %.2f\n", ours / peer;
  }'
