#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz, clang's libFuzzer with the sanitizers)
# and runs every one of them for SECONDS (default 600), JOBS of them at a
# time (default: all at once), each from its seed corpus in
# tests/fuzz/corpus/ and what earlier runs kept in build/fuzz/corpus/. An
# input that breaks a target's property is kept in build/fuzz/artifacts/TARGET/
# and the script fails; each target's log is build/fuzz/TARGET.log.
#
#   scripts/fuzz.sh [SECONDS] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=()
for src in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  targets+=("${name%_fuzz}")
done
jobs=${2:-${#targets[@]}}

run_target() {
  local t=$1
  mkdir -p "build/fuzz/corpus/$t" "build/fuzz/artifacts/$t" "tests/fuzz/corpus/$t"
  # The host keeps what the module allocates for as long as it lives, so
  # libFuzzer's leak check per input would only see that; the targets check
  # their own books (value allocators, scratch arena) instead.
  "build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -detect_leaks=0 -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t/" \
    "build/fuzz/corpus/$t" "tests/fuzz/corpus/$t" >"build/fuzz/$t.log" 2>&1
}

report() {
  local t=$1 outcome=$2 runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/$t.log" | tail -1)
  echo "fuzz $t: ${runs:-?} executions in ${seconds} s, $outcome"
  if [ "$outcome" = FAILED ]; then
    grep -E 'property does not hold|ERROR:|SUMMARY:' "build/fuzz/$t.log" | head -5 || true
    echo "  input kept in build/fuzz/artifacts/$t/, log in build/fuzz/$t.log"
  fi
}

failed=0
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  pids=()
  batch=("${targets[@]:first:jobs}")
  for t in "${batch[@]}"; do
    run_target "$t" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    if wait "${pids[$i]}"; then outcome=ok; else outcome=FAILED; failed=1; fi
    report "${batch[$i]}" "$outcome"
  done
done
exit "$failed"
