#!/usr/bin/env bash
# The R package's speed beside R's own generator, in one run
# (r/benchmarks/speed.R, on one core), and the permutation example
# (r/inst/examples/permutation_test.R) on one process and on 2 and 4
# workers, with the speed-up of its test over the workers. The package is
# installed from r/ over the release build's C++ package in a scratch
# prefix and library.
# Usage: scripts/bench_r.sh [ROUNDS] [CORE] [PERMUTATIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
rounds=${1:-7}
core=${2:-${BENCH_CORE:-0}}
permutations=${3:-2000000}
release=build/release
[ -d "$release/cpp" ] || { echo "no $release: build the release preset first" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for component in random random_dev; do
  cmake --install "$release" --prefix "$scratch/prefix" --component "$component" >/dev/null
done
export PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig"
export LD_LIBRARY_PATH="$scratch/prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
mkdir "$scratch/library"
R CMD INSTALL --preclean --no-test-load -l "$scratch/library" r >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; exit 1; }
export R_LIBS="$scratch/library"
echo "R package, core $core"
taskset -c "$core" Rscript r/benchmarks/speed.R "$rounds"

echo "permutation example, $permutations permutations"
declare -A took
for workers in 1 2 4; do
  out=$(Rscript r/inst/examples/permutation_test.R "$workers" "$permutations")
  echo "$out"
  took[$workers]=$(echo "$out" | sed -n 's/.*, \([0-9.]*\) s$/\1/p')
done
for workers in 2 4; do
  awk -v one="${took[1]}" -v k="${took[$workers]}" -v w="$workers" \
    'BEGIN { printf "speed-up on %d workers: %.2f\n", w, one / k }'
done
