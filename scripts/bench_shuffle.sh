#!/usr/bin/env bash
# The whole-process benchmark of `lumahost shuffle` (run by scripts/bench.sh):
# on generated tables of 100 MB and of 1 GB (six columns, four of them
# permuted, quoted cells present) it times lumahost beside its peers in
# alternating rounds on one core: `shuf` shuffling the same file's lines
# (at both sizes), and Python's csv module with random.shuffle per row (at
# 100 MB; at 1 GB it would take minutes a round). It prints the medians,
# the throughput, both ratios and the peak memory of each size, which must
# not grow with the table. Times and peak memory are /usr/bin/time -v's.
# The tables are made once, in build/release/bench-tables/. With OUT_CSV
# the figures go there too, one row a peer and one of the peak memory, for
# scripts/bench_report.py.
# Usage: scripts/bench_shuffle.sh [REPETITIONS] [CORE] [OUT_CSV]
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-3}
core=${2:-0}
out_csv=${3:-/dev/null}
echo "size,peer,ours,ours_lo,ours_hi,mbps,peer_s,peer_lo,peer_hi,ratio,ratio_lo,ratio_hi" >"$out_csv"
lumahost=build/release/lumahost
tables=build/release/bench-tables
mkdir -p "$tables"

# rows, cell width, file: id, site and four arm cells padded to the width.
make_table() {
  [ -s "$3" ] || scripts/make_bench_table.py "$1" "$2" "$3"
}
make_table 2200000 5 "$tables/quoted-100mb.csv"
make_table 9670000 20 "$tables/quoted-1gb.csv"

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
stats() {  # median, then the lowest and highest, of the numbers on stdin
  sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print m, v[1], v[NR] }'
}

columns=slot1,slot2,slot3,slot4
echo "lumahost shuffle on core $core, medians (lowest-highest) of $repetitions alternating rounds"
printf '%-9s %-36s %16s %8s %18s %16s\n' "table" "peer" "s ours" "MB/s" "s peer" "ratio"
for size in 100mb 1gb; do
  table=$tables/quoted-$size.csv
  mb=$(($(stat -c %s "$table") / 1000000))
  ours=() shufs=() pythons=() peaks=() ratios_shuf=() ratios_python=()
  for ((r = 0; r < repetitions; ++r)); do
    read -r t p < <(measure "$lumahost" --option rngseed=20261223 shuffle --columns "$columns" "$table")
    ours+=("$t") peaks+=("$p")
    read -r s _ < <(measure shuf "$table")
    shufs+=("$s")
    ratios_shuf+=("$(awk -v a="$t" -v b="$s" 'BEGIN { print a / b }')")
    if [ "$size" = 100mb ]; then
      read -r y _ < <(measure /usr/bin/python3 "$peer" "$table" "$columns")
      pythons+=("$y")
      ratios_python+=("$(awk -v a="$t" -v b="$y" 'BEGIN { print a / b }')")
    fi
  done
  read -r ours_m ours_lo ours_hi < <(printf '%s\n' "${ours[@]}" | stats)
  read -r peak_m _ peak_hi < <(printf '%s\n' "${peaks[@]}" | stats)
  row() {  # the peer's key and name, then its times and the round ratios as words
    local key=$1 name=$2 times=$3 ratios=$4
    read -r pm plo phi < <(tr ' ' '\n' <<<"$times" | stats)
    read -r rm rlo rhi < <(tr ' ' '\n' <<<"$ratios" | stats)
    awk -v size="$mb MB" -v name="$name" -v om="$ours_m" -v olo="$ours_lo" -v ohi="$ours_hi" \
        -v mb="$mb" -v pm="$pm" -v plo="$plo" -v phi="$phi" -v rm="$rm" -v rlo="$rlo" -v rhi="$rhi" \
        'BEGIN { printf "%-9s %-36s %5.2f (%.2f-%.2f) %8.0f %6.2f (%.2f-%.2f) %5.2f (%.2f-%.2f)\n",
                 size, name, om, olo, ohi, mb / om, pm, plo, phi, rm, rlo, rhi }'
    echo "$size,$key,$ours_m,$ours_lo,$ours_hi,$(awk -v mb="$mb" -v om="$ours_m" 'BEGIN { print mb / om }'),$pm,$plo,$phi,$rm,$rlo,$rhi" >>"$out_csv"
  }
  row shuf "shuf (whole lines)" "${shufs[*]}" "${ratios_shuf[*]}"
  if [ "$size" = 100mb ]; then
    row python "Python csv + random.shuffle" "${pythons[*]}" "${ratios_python[*]}"
  fi
  awk -v mb="$mb" -v m="$peak_m" -v hi="$peak_hi" \
      'BEGIN { printf "%-9s peak memory of lumahost %.1f MB (highest %.1f MB)\n", mb " MB", m / 1024, hi / 1024 }'
  awk -v size="$size" -v m="$peak_m" -v hi="$peak_hi" \
      'BEGIN { printf "%s,peak,,,,,,,,%.2f,%.2f,%.2f\n", size, m / 1024, m / 1024, hi / 1024 }' >>"$out_csv"
done
