#!/usr/bin/env bash
# Builds the release preset and runs every benchmark program on one core,
# then prints one table: each peer's median time beside ours for the same
# method and slot, and the ratio ours / peer (below 1: we are faster).
# Usage: scripts/bench.sh [REPETITIONS] [FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-5}
filter=${2:-.}
scripts/setup.sh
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
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for program in build/release/*_bench; do
  taskset -c "$core" "$program" --benchmark_filter="$filter" \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | grep '_median"' >>"$results" || true
done
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), core $core"
awk -F, '
  { name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    n = split(name, part, "/"); if (n < 3) next
    key = part[1] "/" part[2]; who = part[3]; for (i = 4; i <= n; ++i) who = who "/" part[i]
    ns = $3; if ($5 == "us") ns *= 1000; else if ($5 == "ms") ns *= 1e6
    if (who == "ours") ours[key] = ns; else { peers[key] = peers[key] SUBSEP who; time[key, who] = ns }
    if (!(key in seen)) { seen[key] = 1; order[++count] = key } }
  END {
    printf "%-10s %-24s %10s %-34s %10s %7s\n", "method", "slot", "ns ours", "peer", "ns peer", "ratio"
    for (k = 1; k <= count; ++k) {
      key = order[k]; split(key, mk, "/")
      m = split(peers[key], list, SUBSEP)
      for (j = 2; j <= m; ++j) {
        p = list[j]
        if (key in ours) printf "%-10s %-24s %10.2f %-34s %10.2f %7.2f\n", mk[1], mk[2], ours[key], p, time[key, p], ours[key] / time[key, p]
        else printf "%-10s %-24s %10s %-34s %10.2f %7s\n", mk[1], mk[2], "-", p, time[key, p], "-"
      }
    } }' "$results"
# The whole-process shuffle of generated tables, beside Python's csv.
if echo shuffle | grep -qE "$filter"; then scripts/bench_shuffle.sh "$repetitions" "$core"; fi
