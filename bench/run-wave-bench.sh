#!/usr/bin/env bash
# Times the save routines on a 1 GiB recording against the shell's tools:
#   save:   SaveStreamSafely          vs  cp SOURCE TARGET && sync TARGET
#   append: AppendWavFile (1 GiB onto a 60 s WAV)  vs  cat SOURCE >> TARGET && sync TARGET
# (sync FILE: fsync of that file alone, as our routines sync only what they
# wrote), and prints each ratio (ours / peer's time; below 1 means we are
# faster).  TW_WAVE_ROWS=FILE also writes the ratio rows for
# run-benchmarks.sh there (label, ours, peer, ratio; tab-separated).
# The files live in a temporary folder (TW_BENCH_DIR, else $TMPDIR or /tmp)
# and are deleted afterwards.
#
#   bench/run-wave-bench.sh [BUILD_DIR]    (default BUILD_DIR: build)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
rounds=${TW_BENCH_ROUNDS:-3}
bytes=$((1024 * 1024 * 1024))

if ! log=$(cmake --build "$build" --target bench_wave 2>&1); then
  echo "$log" >&2
  exit 1
fi
bench=$build/bench/bench_wave
[[ -x $bench ]] || bench=$(find "$build" -name bench_wave -type f -perm -u+x | head -n1)

work=$(mktemp -d "${TW_BENCH_DIR:-${TMPDIR:-/tmp}}/tw-wave-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# Best of $rounds runs of "$@" in nanoseconds; $prepare runs untimed before
# each, followed by a sync so that no earlier write is paid for.
best_of() {
  local prepare=$1
  shift
  local best=0 start took
  for ((i = 0; i < rounds; i++)); do
    eval "$prepare"
    sync
    start=$(now)
    "$@"
    took=$(($(now) - start))
    if ((best == 0 || took < best)); then best=$took; fi
  done
  echo "$best"
}
seconds() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

"$bench" make-wav "$work/recording.wav" "$bytes"
"$bench" make-wav "$work/sixty.wav" $((60 * 176400))
cat "$work/recording.wav" >/dev/null # both sides read it from the cache

ours=$(best_of 'rm -f "$work/saved.wav"' "$bench" save "$work/recording.wav" "$work/saved.wav")
peer=$(best_of 'rm -f "$work/copied.wav"' \
  bash -c 'cp "$1" "$2" && sync "$2"' _ "$work/recording.wav" "$work/copied.wav")
cmp -s "$work/saved.wav" "$work/copied.wav" || { echo "saved file differs from the copy" >&2; exit 1; }
rm -f "$work/saved.wav" "$work/copied.wav"
echo "save 1 GiB:   SaveStreamSafely $(seconds "$ours") s, cp + sync $(seconds "$peer") s," \
  "ratio $(ratio "$ours" "$peer")"
row() { [ -z "${TW_WAVE_ROWS:-}" ] || printf '%s\t%s\t%s\t%s\n' "$@" >>"$TW_WAVE_ROWS"; }
row "save 1 GiB, warm cache (s)" "$(seconds "$ours")" "cp + sync FILE $(seconds "$peer")" \
  "$(ratio "$ours" "$peer")"
# The same steps as the safe save, done by the shell's tools: a new file
# beside the target, synced, renamed over it, and the folder synced (without
# which a crash could bring back the old entry).
safe=$(best_of 'rm -f "$work/copied.wav"' \
  bash -c 'cp "$1" "$2.new" && sync "$2.new" && mv "$2.new" "$2" && sync "$(dirname "$2")"' \
  _ "$work/recording.wav" "$work/copied.wav")
rm -f "$work/copied.wav"
echo "save 1 GiB, the same steps: cp to a new file + sync + mv + sync FOLDER $(seconds "$safe") s," \
  "ratio $(ratio "$ours" "$safe")"
row "save 1 GiB, same steps (s)" "$(seconds "$ours")" "cp+sync+mv+sync DIR $(seconds "$safe")" \
  "$(ratio "$ours" "$safe")"

ours=$(best_of 'cp "$work/sixty.wav" "$work/appended.wav"' \
  "$bench" append-wav "$work/recording.wav" "$work/appended.wav")
peer=$(best_of 'cp "$work/sixty.wav" "$work/joined.wav"' \
  bash -c 'cat "$1" >>"$2" && sync "$2"' _ "$work/recording.wav" "$work/joined.wav")
echo "append 1 GiB: AppendWavFile $(seconds "$ours") s, cat >> + sync $(seconds "$peer") s," \
  "ratio $(ratio "$ours" "$peer")"
row "append 1 GiB to a 60 s WAV, warm cache (s)" "$(seconds "$ours")" \
  "cat >> + sync FILE $(seconds "$peer")" "$(ratio "$ours" "$peer")"
