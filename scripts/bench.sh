#!/usr/bin/env bash
# Builds the release preset and runs every benchmark program on one core,
# then prints one table: each peer's median time beside ours for the same
# method and slot, the ratio ours / peer (below 1: we are faster) with the
# spread of the rounds' ratios, and the goals of the speed work with their
# ratios; a row of ours without a peer (most advances) shows dashes. The
# whole-process row times `lumahost randperm --seq 1000000 --quiet` beside
# `shuf -i 1-1000000` with hyperfine, the two in alternating rounds; the
# shuffle of generated tables and the Python package follow. With --docs
# the figures of docs/performance.md, README.md's summary table and the
# costs of docs/cpp-api.md are written again from this run, with its date
# (scripts/bench_report.py): every figure they cite comes from one run.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/bench.sh [--docs] [REPETITIONS] [FILTER]

Runs the benchmarks on the idlest core (or BENCH_CORE) and prints the table
of ratios ours / peer, one row per peer; below 1 we are faster.

  --docs       write the figures of docs/performance.md, README.md and
               docs/cpp-api.md again from this run; give it with no FILTER,
               on a quiet machine: scripts/bench.sh --docs
  REPETITIONS  rounds of each benchmark (default 5), whose median is taken
               and whose ratios give the spread; the rounds of one
               program's benchmarks alternate, so that a change in the
               machine's load falls on ours and the peer alike
  FILTER       a regular expression of the benchmark names to run (default
               all); "process" runs only the whole-process row of randperm,
               "shuffle" only the whole-process shuffle of generated tables
               (scripts/bench_shuffle.sh), "python" only the Python package
               beside numpy's bit generators (scripts/bench_python.sh)

A benchmark that fails, or a filter that matches nothing, is reported and
makes the exit status non-zero.
EOF
}

arguments="$*"
docs=0
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  --docs) docs=1; shift ;;
esac
repetitions=${1:-5}
filter=${2:-.}
if ! [[ "$repetitions" =~ ^[1-9][0-9]*$ ]]; then
  echo "bench.sh: REPETITIONS must be a whole number from 1, not '$repetitions'" >&2
  usage >&2
  exit 2
fi
if [ $# -gt 2 ]; then
  usage >&2
  exit 2
fi

cd "$(dirname "$0")/.."
scripts/setup.sh >&2
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
# One core for every program: BENCH_CORE, else the one idlest over a second
# (other work on the machine spoils the medians less there).
idlest_core() {
  local before after
  before=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  after=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$before") <(echo "$after") | awk '{
      n = NF / 2; busy = 0; total = 0
      for (i = 2; i <= n; ++i) { d = $(i + n) - $i; total += d; if (i != 5 && i != 6) busy += d }
      print (total ? busy / total : 1), substr($1, 4) }' | sort -n | head -1 | cut -d' ' -f2
}
core=${BENCH_CORE:-$(idlest_core)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$work/raw.csv
touch "$results"
failed=0
{
  echo "arguments=$arguments"
  echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "processor=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
  echo "cores=$(nproc)"
  echo "core=$core"
  echo "repetitions=$repetitions"
  echo "load_before=$(cut -d' ' -f1 /proc/loadavg)"
} >"$work/meta.txt"

# The rounds run interleaved: every benchmark of a program once, in a
# random order, then again; every round's row is kept, for the spread.
rounds=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true)
for program in build/release/*_bench; do
  name=$(basename "$program")
  if ! taskset -c "$core" "$program" --benchmark_filter="$filter" "${rounds[@]}" \
      --benchmark_format=csv >"$work/$name.csv" 2>"$work/$name.err"; then
    echo "bench.sh: $name failed:" >&2
    cat "$work/$name.err" >&2
    failed=1
    continue
  fi
  # A benchmark that skips itself with an error says so in its row.
  if grep -q ',true,' "$work/$name.csv"; then
    echo "bench.sh: $name reported errors:" >&2
    grep ',true,' "$work/$name.csv" | cut -d, -f1,10- >&2
    failed=1
  fi
  grep '^"' "$work/$name.csv" | grep -v ',true,' >>"$results" || true
done

# The whole process, as a user starts it, beside shuf; rounds alternate so
# that a change in the machine's load falls on both alike.
process=0
if echo "lumahost/randperm_seq_1e6/process" | grep -Eq -- "$filter"; then
  process=1
  for round in $(seq "$repetitions"); do
    if ! taskset -c "$core" hyperfine -N --warmup 2 --runs 10 --style none \
        --export-json "$work/process$round.json" \
        "build/release/lumahost randperm --seq 1000000 --quiet" "shuf -i 1-1000000" \
        >/dev/null 2>"$work/process.err"; then
      echo "bench.sh: the whole-process benchmark failed:" >&2
      cat "$work/process.err" >&2
      exit 1
    fi
  done
fi

shuffle=0
if echo shuffle | grep -qE -- "$filter"; then shuffle=1; fi
python=0
if echo python | grep -qE -- "$filter"; then python=1; fi
if [ ! -s "$results" ] && [ "$process" = 0 ] && [ "$shuffle" = 0 ] && [ "$python" = 0 ]; then
  echo "bench.sh: no benchmark matches '$filter'" >&2
  exit 1
fi
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), core $core"
# The whole-process shuffle of generated tables, beside shuf and Python's csv.
if [ "$shuffle" = 1 ]; then
  scripts/bench_shuffle.sh "$repetitions" "$core" "$work/shuffle.csv" | tee "$work/shuffle.txt"
fi
# The Python package beside numpy's own bit generators.
if [ "$python" = 1 ]; then scripts/bench_python.sh "$repetitions" "$core" | tee "$work/python.txt"; fi
echo "load_after=$(cut -d' ' -f1 /proc/loadavg)" >>"$work/meta.txt"
if [ "$process" = 1 ]; then
  echo "(lumahost/randperm_seq_1e6: the whole process, the median of 10 runs a round, $repetitions rounds)"
fi
# The run is kept, so that its report can be made again without running it:
# scripts/bench_report.py build/release/bench-last [--docs]
rm -rf build/release/bench-last
cp -r "$work" build/release/bench-last
report=()
if [ "$docs" = 1 ]; then report=(--docs); fi
/usr/bin/python3 scripts/bench_report.py build/release/bench-last "${report[@]}"
exit "$failed"
