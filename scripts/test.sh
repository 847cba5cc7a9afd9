#!/usr/bin/env bash
# The whole test suite: built and run in the release preset and again under
# the sanitizers; the threads test under ThreadSanitizer (preset threads,
# which builds that one program); the Python package built, installed into a
# scratch virtual environment and run under pytest (scripts/python_test.sh);
# the R package built and checked by R CMD check over the release build's
# C++ package (scripts/r_test.sh); the release suite once more under
# valgrind's memcheck; and every fuzz target for a short smoke run
# (scripts/fuzz.sh), the targets side by side. `--valgrind` runs only the
# memcheck part, `--python` only the Python part, `--r` only the R part.
#
# Every part runs, whatever the parts before it gave, and the last line
# counts them all: "N passed, N failed" over the tests of the ctest presets,
# Python's and R's tests, the programs under memcheck and the fuzz targets
# (a build that fails counts as one failure). The exit status is 0 only when
# nothing failed. Each part's output is also kept in build/test-logs/.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1

smoke_seconds=20
logs=build/test-logs
mkdir -p "$logs"
passed=0
failed=0

count() {
  passed=$((passed + $1))
  failed=$((failed + $2))
}

# Runs a part, its output shown and kept in $logs/NAME.log; its status is
# the part's.
part() {
  local name=$1
  shift
  "$@" 2>&1 | tee "$logs/$name.log"
}

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1"
}

# ctest's closing line: "N% tests passed, F tests failed out of T".
ctest_preset() {
  local preset=$1
  echo "== $preset"
  if ! part "build-$preset" build "$preset"; then
    echo "the $preset build failed"
    count 0 1
    return
  fi
  part "ctest-$preset" ctest --preset "$preset"
  local line
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$logs/ctest-$preset.log" | tail -1)
  if [ -z "$line" ]; then
    count 0 1
    return
  fi
  local failing total
  failing=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  count $((total - failing)) "$failing"
}

# pytest's closing line: "3 failed, 120 passed, 4 skipped in 9.1s" (errors
# count as failures).
python_part() {
  echo "== python"
  if ! part build-release build release; then
    count 0 1
    return
  fi
  part python scripts/python_test.sh
  local status=$?
  local line ok bad
  line=$(grep -E '[0-9]+ (passed|failed)' "$logs/python.log" | tail -1)
  ok=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || true)
  bad=$(($(grep -oE '[0-9]+ (failed|errors?)' <<<"$line" | grep -oE '[0-9]+' | paste -sd+ - || echo 0)))
  ok=${ok:-0}
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
  count "$ok" "$bad"
}

# testthat's summary, which scripts/r_test.sh shows after R CMD check:
# "[ FAIL F | WARN W | SKIP S | PASS P ]"; the check's other findings fail
# the part as one.
r_part() {
  [ -x scripts/r_test.sh ] || return 0
  echo "== r"
  if ! part build-release build release; then
    count 0 1
    return
  fi
  part r scripts/r_test.sh
  local status=$?
  local line ok bad
  line=$(grep -E '\[ FAIL [0-9]+ .* PASS [0-9]+ \]' "$logs/r.log" | tail -1)
  ok=$(sed -nE 's/.*PASS ([0-9]+).*/\1/p' <<<"$line")
  bad=$(sed -nE 's/.*FAIL ([0-9]+).*/\1/p' <<<"$line")
  ok=${ok:-0}
  bad=${bad:-0}
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
  count "$ok" "$bad"
}

# Every test program of the release build, whole, under memcheck; any error
# or definite leak fails it. The programs run side by side, and the lumahost
# commands the integration tests start (through a shell) run under memcheck
# too: an error there gives the command another exit status, which its
# test sees. Standard tools the tests pipe through, and the compiler and
# pkg-config that build the package test's program, are left alone.
memcheck() {
  local dir=build/release/valgrind
  mkdir -p "$dir"
  local programs=()
  for src in tests/unit/*_test.cpp tests/integration/*_test.cpp tests/cpp/*_test.cpp; do
    # The C++ package's install test builds programs with the compiler; what
    # they run is the library the other package tests run under memcheck.
    [ "$(basename "$src")" = random_package_test.cpp ] && continue
    programs+=("$(basename "$src" .cpp)")
  done
  printf '%s\n' "${programs[@]}" | xargs -P 8 -I{} sh -c \
    'valgrind -q --tool=memcheck --error-exitcode=99 --leak-check=full \
       --errors-for-leak-kinds=definite --trace-children=yes \
       --trace-children-skip="*/c++,*/g++*,*/cc1plus,*/collect2,*/ld,*/as,*/pkg-config,*/pkgconf,*/head,*/tail,*/wc,*/grep,*/sed,*/cmp,*/diff,*/ldd,*/readelf,*/objdump,*/nm,*/od,*/cat,*/ls,*/cpack,*/cmake,*/dpkg-deb,*/dpkg,*/tar,*/xz,*/gzip,*/zstd,*/lintian,*/perl,*/tr" \
       build/release/{} >"$0/{}.log" 2>&1 \
     && echo "memcheck {}: clean" || echo "memcheck {}: FAILED, see $0/{}.log"' "$dir"
}

memcheck_part() {
  echo "== valgrind"
  if ! part build-release build release; then
    count 0 1
    return
  fi
  part memcheck memcheck
  count "$(grep -c ': clean$' "$logs/memcheck.log")" "$(grep -c ': FAILED' "$logs/memcheck.log")"
}

# scripts/fuzz.sh's line per target: "fuzz T: N executions in S s, ok".
fuzz_part() {
  echo "== fuzz"
  part fuzz scripts/fuzz.sh "$smoke_seconds"
  local status=$?
  local ok bad
  ok=$(grep -cE '^fuzz [a-z_]+: .*, ok$' "$logs/fuzz.log")
  bad=$(grep -cE '^fuzz [a-z_]+: .*, FAILED$' "$logs/fuzz.log")
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
  count "$ok" "$bad"
}

summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

case "${1:-}" in
  --valgrind)
    memcheck_part
    summary
    exit
    ;;
  --python)
    python_part
    summary
    exit
    ;;
  --r)
    r_part
    summary
    exit
    ;;
esac

for preset in release sanitize threads; do
  ctest_preset "$preset"
done
python_part
r_part
memcheck_part
fuzz_part
summary
