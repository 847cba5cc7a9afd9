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
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

smoke_seconds=20

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

# Every test program of the release build, whole, under memcheck; any error
# or definite leak fails it. The programs run side by side, and the lumahost
# commands the integration tests start (through a shell) run under memcheck
# too: an error there gives the command another exit status, which its
# test sees. Standard tools the tests pipe through, and the compiler and
# pkg-config that build the package test's program, are left alone.
memcheck() {
  build release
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
     && echo "memcheck {}: clean" || { echo "memcheck {}: FAILED, see $0/{}.log"; exit 1; }' "$dir"
}

if [ "${1:-}" = "--valgrind" ]; then
  memcheck
  exit 0
fi
if [ "${1:-}" = "--python" ]; then
  build release
  scripts/python_test.sh
  exit 0
fi
if [ "${1:-}" = "--r" ]; then
  build release
  scripts/r_test.sh
  exit 0
fi

for preset in release sanitize threads; do
  echo "== $preset"
  build "$preset"
  ctest --preset "$preset"
done
echo "== python"
scripts/python_test.sh
echo "== r"
scripts/r_test.sh
echo "== valgrind"
memcheck
echo "== fuzz"
scripts/fuzz.sh "$smoke_seconds"
