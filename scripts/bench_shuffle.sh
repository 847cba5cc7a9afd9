#!/usr/bin/env bash
# The whole-process benchmark of `lumahost shuffle` (run by scripts/bench.sh):
# on a generated table of 100 MB (2.5 million rows, four of six columns
# permuted) it times lumahost and its peer, Python's csv module with
# random.shuffle per row, alternating, and prints the medians, the
# throughput and the ratio; then one run on a generated table of 1 GB (10^7
# rows, four of six columns permuted) for the peak memory, which must not
# grow with the table. Times and peak memory are /usr/bin/time -v's. The
# tables are made once, in build/release/bench-tables/.
# Usage: scripts/bench_shuffle.sh [REPETITIONS] [CORE]
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-3}
core=${2:-0}
lumahost=build/release/lumahost
tables=build/release/bench-tables
mkdir -p "$tables"

# rows, cell width, file: id, site and four arm cells padded to the width.
make_table() {
  [ -s "$3" ] || scripts/make_bench_table.py "$1" "$2" "$3"
}
make_table 2500000 5 "$tables/100mb.csv"
make_table 10000000 20 "$tables/1gb.csv"

peer=$(mktemp)
report=$(mktemp)
trap 'rm -f "$peer" "$report"' EXIT
cat >"$peer" <<'EOF'
import csv, random, sys
random.seed(20261223)
columns = sys.argv[2].split(",")
with open(sys.argv[1], newline="") as source:
    reader = csv.reader(source)
    writer = csv.writer(sys.stdout, lineterminator="\n")
    header = next(reader)
    writer.writerow(header)
    places = [header.index(c) for c in columns]
    for row in reader:
        cells = [row[p] for p in places]
        random.shuffle(cells)
        for p, cell in zip(places, cells):
            row[p] = cell
        writer.writerow(row)
EOF

# Runs a command on the core, its output discarded: "SECONDS PEAK_KB".
measure() {
  /usr/bin/time -v -o "$report" taskset -c "$core" "$@" >/dev/null 2>&1
  local wall peak
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s }')
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")
  echo "$wall $peak"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

columns=slot1,slot2,slot3,slot4
ours=() theirs=() peaks=()
for ((r = 0; r < repetitions; ++r)); do
  read -r t p < <(measure "$lumahost" --option rngseed=20261223 shuffle --columns "$columns" "$tables/100mb.csv")
  ours+=("$t") peaks+=("$p")
  read -r t p < <(measure /usr/bin/python3 "$peer" "$tables/100mb.csv" "$columns")
  theirs+=("$t")
done
mb=$(($(stat -c %s "$tables/100mb.csv") / 1000000))
ours_s=$(printf '%s\n' "${ours[@]}" | median)
theirs_s=$(printf '%s\n' "${theirs[@]}" | median)
peak_kb=$(printf '%s\n' "${peaks[@]}" | median)
read -r big_s big_kb < <(measure "$lumahost" --option rngseed=20261223 shuffle --columns "$columns" "$tables/1gb.csv")
big_mb=$(($(stat -c %s "$tables/1gb.csv") / 1000000))
awk -v mb="$mb" -v ours="$ours_s" -v theirs="$theirs_s" -v peak="$peak_kb" \
    -v big_mb="$big_mb" -v big_s="$big_s" -v big_kb="$big_kb" -v core="$core" 'BEGIN {
  printf "lumahost shuffle on core %s, medians of alternating runs\n", core
  printf "%-34s %8s %9s %10s %7s\n", "table", "s ours", "MB/s ours", "s peer", "ratio"
  printf "%-34s %8.2f %9.0f %10.2f %7.2f\n", mb " MB, Python csv + random.shuffle", ours, mb / ours, theirs, ours / theirs
  printf "peak memory: %.1f MB on the %s MB table, %.1f MB on the %s MB table (%.2f s, %.0f MB/s)\n",
         peak / 1024, mb, big_kb / 1024, big_mb, big_s, big_mb / big_s }'
