#!/usr/bin/env bash
# Builds the fuzzers of src/base and src/files with clang (libFuzzer, ASan,
# UBSan) in a build folder of their own, writes the seed corpora and runs
# each fuzzer for SECONDS (default 30).  Fails when a fuzzer finds a crash;
# the input that caused it is kept in BUILD/artifacts/.
#
#   scripts/run-fuzzers.sh [SECONDS]
#
# Environment: TW_FUZZ_BUILD_DIR (default: build-fuzz in the source tree),
# TW_FUZZ_CXX (default: clang++, else clang++-14).
set -euo pipefail

seconds=${1:-30}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TW_FUZZ_BUILD_DIR:-$root/build-fuzz}

cxx=${TW_FUZZ_CXX:-}
if [[ -z $cxx ]]; then
  for candidate in clang++ clang++-14; do
    if command -v "$candidate" >/dev/null; then
      cxx=$(command -v "$candidate")
      break
    fi
  done
fi
if [[ -z $cxx ]]; then
  echo "run-fuzzers: no clang++ found (install clang and libclang-rt-dev)" >&2
  exit 1
fi

generator=()
if command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
quietly() {
  local log
  if ! log=$("$@" 2>&1); then
    echo "$log" >&2
    return 1
  fi
}
if [[ ! -f $build/CMakeCache.txt ]]; then
  quietly cmake -S "$root/fuzz" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx"
fi
quietly cmake --build "$build"

# Fresh seeds each run; the corpora the fuzzers grow are kept between runs.
rm -rf "$build/seeds"
"$build/make_fuzz_seeds" "$build/seeds" "$(command -v lame || true)"
mkdir -p "$build/artifacts"

status=0
for name in wav_header mpeg_frame mp3_tags; do
  mkdir -p "$build/corpus/$name"
  echo "== fuzz_$name for ${seconds}s"
  if ! ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
    "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
      "$build/corpus/$name" "$build/seeds/$name" 2>"$build/fuzz_$name.log"; then
    echo "fuzz_$name FAILED, see $build/fuzz_$name.log and $build/artifacts/" >&2
    tail -n 40 "$build/fuzz_$name.log" >&2
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$build/fuzz_$name.log" || true
  fi
done
exit $status
