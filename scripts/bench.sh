#!/usr/bin/env bash
# Builds the release preset and runs every benchmark program on one core,
# then prints one table: each peer's median time beside ours for the same
# method and slot, and the ratio ours / peer (below 1: we are faster); a
# row of ours without a peer (most advances) shows dashes. The
# whole-process row times `lumahost randperm --seq 1000000 --quiet` beside
# `shuf -i 1-1000000` with hyperfine, the two in alternating rounds.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/bench.sh [REPETITIONS] [FILTER]

Runs the benchmarks on the idlest core (or BENCH_CORE) and prints the table
of ratios ours / peer, one row per peer; below 1 we are faster.

  REPETITIONS  runs of each benchmark, whose median is taken (default 5);
               the runs of one program's benchmarks alternate, so that a
               change in the machine's load falls on ours and the peer alike
  FILTER       a regular expression of the benchmark names to run (default
               all); "process" runs only the whole-process row of randperm,
               "shuffle" only the whole-process shuffle of generated tables
               (scripts/bench_shuffle.sh), "python" only the Python package
               beside numpy's bit generators (scripts/bench_python.sh)

A benchmark that fails, or a filter that matches nothing, is reported and
makes the exit status non-zero.
EOF
}

case "${1:-}" in
  -h | --help) usage; exit 0 ;;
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
results=$work/results.csv
failed=0

# With one repetition there are no aggregates: each run's own row is its median.
# Several repetitions run interleaved: every benchmark of a program once,
# in a random order, then again.
if [ "$repetitions" -gt 1 ]; then
  aggregates=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
              --benchmark_enable_random_interleaving=true)
  rows='_median"'
else
  aggregates=()
  rows='.'
fi
for program in build/release/*_bench; do
  name=$(basename "$program")
  if ! taskset -c "$core" "$program" --benchmark_filter="$filter" "${aggregates[@]}" \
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
  grep '^"' "$work/$name.csv" | grep -v ',true,' | grep "$rows" >>"$results" || true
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
  /usr/bin/python3 - "$work" >>"$results" <<'EOF'
import json, pathlib, statistics, sys
times = {}
for path in sorted(pathlib.Path(sys.argv[1]).glob("process*.json")):
    for r in json.loads(path.read_text())["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
ours, peer = (statistics.median(times[c]) * 1e6 for c in times)
print(f'"lumahost/randperm_seq_1e6/ours",0,{ours},{ours},us,,,,false,')
print(f'"lumahost/randperm_seq_1e6/shuf -i 1-1000000",0,{peer},{peer},us,,,,false,')
EOF
fi

shuffle=0
if echo shuffle | grep -qE -- "$filter"; then shuffle=1; fi
python=0
if echo python | grep -qE -- "$filter"; then python=1; fi
if [ ! -s "$results" ] && [ "$shuffle" = 0 ] && [ "$python" = 0 ]; then
  echo "bench.sh: no benchmark matches '$filter'" >&2
  exit 1
fi
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), core $core"
[ -s "$results" ] && awk -F, '
  { name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    n = split(name, part, "/"); if (n < 3) next
    key = part[1] "/" part[2]; who = part[3]; for (i = 4; i <= n; ++i) who = who "/" part[i]
    ns = $3; if ($5 == "us") ns *= 1000; else if ($5 == "ms") ns *= 1e6; else if ($5 == "s") ns *= 1e9
    if (who == "ours") ours[key] = ns; else { peers[key] = peers[key] SUBSEP who; time[key, who] = ns }
    if (!(key in seen)) { seen[key] = 1; order[++count] = key } }
  END {
    printf "%-10s %-24s %10s %-34s %10s %7s\n", "method", "slot", "ns ours", "peer", "ns peer", "ratio"
    # Rows grouped by method and slot (the runs alternate, so they finish in
    # no fixed order), each with its key in front for the sort below.
    for (k = 1; k <= count; ++k) {
      key = order[k]; split(key, mk, "/")
      m = split(peers[key], list, SUBSEP)
      if (m < 2 && key in ours) printf "%-10s %-24s %10.2f %-34s %10s %7s\n", mk[1], mk[2], ours[key], "-", "-", "-"
      for (j = 2; j <= m; ++j) {
        p = list[j]
        if (key in ours) printf "%s\t%-10s %-24s %10.2f %-34s %10.2f %7.2f\n", key, mk[1], mk[2], ours[key], p, time[key, p], ours[key] / time[key, p]
        else printf "%s\t%-10s %-24s %10s %-34s %10.2f %7s\n", key, mk[1], mk[2], "-", p, time[key, p], "-"
      }
    } }' "$results" | { IFS= read -r header; echo "$header"; LC_ALL=C sort -s -t "$(printf '\t')" -k1,1 | cut -f2-; }
if [ "$process" = 1 ]; then
  echo "(lumahost/randperm_seq_1e6: the whole process, medians of $((10 * repetitions)) alternating runs each)"
fi
# The whole-process shuffle of generated tables, beside Python's csv.
if [ "$shuffle" = 1 ]; then scripts/bench_shuffle.sh "$repetitions" "$core"; fi
# The Python package beside numpy's own bit generators.
if [ "$python" = 1 ]; then scripts/bench_python.sh "$repetitions" "$core"; fi
exit "$failed"
