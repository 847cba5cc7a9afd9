#!/usr/bin/env bash
# The quality table of every method, docs/quality.md: dieharder's verdicts,
# lumahost's own binary-rank tests and start-up ranks, beside the long
# batteries' results measured once (see usage below).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/quality.sh [--full] [--jobs N] [METHOD...]

Writes docs/quality.md, the quality table of every method; given METHODs
(any name or alias lumahost accepts), makes only their rows anew and keeps
the others' rows as they stand.

For each method, from seed 1 (none for a method that takes no seed):
  - dieharder on its output and, for methods that take keys or counters, on
    the streams of keys (or counters) 1 ... 16 interleaved word by word, as
    parallel tasks draw them;
  - lumahost rank: the GF(2) ranks of bit matrices of its words, three tests
    sized to show the known linear bits of the xorshift methods;
  - the parallel column: dieharder and the rank tests on the splits of one
    stream the method makes (its spawn(4) children; itself advanced 2^40 and
    2^48 words; for the counter-based methods, counters 1 ... 16 and
    positions 1000 and 1001), interleaved word by word;
  - lumahost startup-rank: the ranks of the first draws of seeds 1 ... 16.
The long batteries' column and the PractRand figures of the splits are not
measured here (they take days): they hold the results recorded in this
script, and the table says how to rerun them. Below the table, the commit
the rows were made from.

Options:
  --full      all of dieharder (dieharder -a), about half an hour per stream;
              the default is the quick set below, about a minute per stream
  --jobs N    streams tested at once (default: the processors less one)
  -h, --help  this text

The quick set keeps dieharder's tests rated "Good" that finish in seconds
and between them look at what generators get wrong: bit-level linearity
(6x8 binary rank, bitstream, count the 1s), lattice and spacing structure
(birthdays, parking lot, minimum distance in 2 and 3 dimensions, squeeze),
order and runs (OPERM5, runs, craps, STS runs) and bit frequencies (STS
monobit and serial). The 32x32 binary rank test (20 s) and the GCD test
(over two minutes) are left to --full.
EOF
}

full=0
jobs=$(( $(nproc) > 2 ? $(nproc) - 1 : 1 ))
requested=()
while [ $# -gt 0 ]; do
  case "$1" in
    --full) full=1 ;;
    --jobs)
      if [ $# -lt 2 ] || ! [[ "$2" =~ ^[1-9][0-9]*$ ]]; then
        echo "quality.sh: --jobs takes a whole number from 1 up" >&2
        exit 2
      fi
      shift; jobs=$1 ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "quality.sh: unknown option: $1 (see --help)" >&2; exit 2 ;;
    *) requested+=("$1") ;;
  esac
  shift
done

# The commit the rows are made from, taken before the build: the table
# names it, and says so when the sources differ from it.
commit=$(git rev-parse --short=12 HEAD 2>/dev/null || echo unknown)
if [ -n "$(git status --porcelain --untracked-files=no -- . ':!docs/quality.md' 2>/dev/null)" ]; then
  commit="$commit with uncommitted changes"
fi
today=$(date -u +%Y-%m-%d)

scripts/setup.sh
if ! command -v dieharder >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq dieharder >/dev/null
  else
    echo "dieharder is missing: install it with: sudo apt-get install dieharder" >&2
    exit 1
  fi
fi
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null
lumahost=build/release/lumahost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every method once, with its flags, in the order of the list: METHOD FLAGS.
# The table's columns are found by their titles; it ends at its first blank
# line (notes follow).
catalogue=$("$lumahost" methods | awk '
  NR == 1 { for (i = 1; i <= NF; i++) column[$i] = i; next }
  $0 == "" { exit }
  !seen[$column["METHOD"]]++ { print $column["METHOD"], $column["FLAGS"] }')
flags_of() { echo "$catalogue" | awk -v m="$1" '$1 == m { print $2 }'; }

# What lumahost rank says of a name, on its first line: "METHOD, seed S:
# ... from bits LO-HI of each W-bit word" (the bits the method's values
# fill, by default). A name lumahost does not take makes it complain.
describe() {
  local out
  out=$("$lumahost" rank --method "$1" --quiet --size 1 --matrices 1 2>"$work/resolve" | head -n 1) || true
  if [ -s "$work/resolve" ] || [ -z "$out" ]; then
    echo "quality.sh: no such method: $1" >&2
    sed 's/^/  /' "$work/resolve" >&2
    return 1
  fi
  echo "$out"
}
resolve() { local out; out=$(describe "$1") || return 1; echo "${out%%,*}"; }
methods=()
if [ ${#requested[@]} -eq 0 ]; then
  mapfile -t methods < <(echo "$catalogue" | awk '{ print $1 }')
else
  for name in "${requested[@]}"; do
    m=$(resolve "$name") || exit 2
    [[ " ${methods[*]} " == *" $m "* ]] || methods+=("$m")
  done
fi

quick_tests=(0 1 3 4 8 9 10 11 12 13 15 16 100 101 102)

# A method that takes no seed (RDRAND) is given none: lumahost refuses one.
seed_options() { (( $(flags_of "$1") & 0x18 )) && echo "--seed 1" || true; }

# A method whose values fill only the low 31 bits of its words (RANUNI, as
# lumahost rank reads its record) reaches the batteries as its values packed
# end to end; the rank tests read those bits by default.
stream_options() {
  local line bits
  line=$(describe "$1") || return 1
  bits=$(echo "$line" | sed -n 's/.* from bits 0-\([0-9]*\) of each \([0-9]*\)-bit word$/\1 \2/p')
  if [ "${bits% *}" = 30 ] && [ "${bits#* }" = 32 ]; then echo "--pack31"; fi
}

# The binary-rank tests: TITLE|OPTIONS. Sized so that the linear low bits
# of the xorshift-star methods show (three linear bits a word: rank at most
# the state's bits plus the rest) and a sound method passes.
rank_tests=(
  "rank, low 4 bits, 128 x 128 (1 MB)|--bits 0-3 --size 128 --matrices 32"
  "rank, words, 512 x 512 (16 MB)|--size 512 --matrices 512"
  "rank, low 4 bits, 4096 x 4096 (256 MB)|--bits 0-3 --size 4096 --matrices 8"
)

# The splits of one stream that the parallel column tests:
# NAME|TITLE|OPTIONS|PROBE. A method is tested on a split when lumahost
# makes the probe's split of it at once (the method's record says whether it
# has children, a jump, positions): lumahost refuses the others, and an
# advance that steps word by word refuses 2^48 words, where 2^40 words
# would be stepped through for half an hour.
splits=(
  "children|spawn(4) children|--children 4|--children 4"
  "advanced40|the stream and itself advanced 2^40|--advanced 0x10000000000|--advanced 0x1000000000000"
  "advanced48|the stream and itself advanced 2^48|--advanced 0x1000000000000|--advanced 0x1000000000000"
  "positions|positions 1000, 1001|--positions 1000,1001|--positions 1000,1001"
)
# Counters 1 ... 16, the counters column's stream, join the parallel column
# for the counter-based methods: those with positions.
counters_split="counters|counters 1 ... 16|--counters 16|--counters 16"
split_options() { local rest=${1#*|*|}; echo "${rest%|*}"; }
splits_of() {
  local m=$1 seed=$2 split name probe positioned=0
  for split in "${splits[@]}"; do
    name=${split%%|*}; probe=${split##*|}
    # shellcheck disable=SC2086
    if "$lumahost" stream --method "$m" $seed $probe --bytes 0 >/dev/null 2>&1; then
      echo "$split"
      [ "$name" = positions ] && positioned=1
    fi
  done
  if [ "$positioned" = 1 ]; then echo "$counters_split"; fi
}

# One dieharder run over one stream: writes the verdict lines to $work/NAME,
# and how many bytes each test read (the stream as it reached dieharder,
# counted on the way; up to a pipe's buffer more than it read) to
# $work/NAME.bytes as "TEST BYTES" lines.
battery() {
  local name=$1; shift
  local out="$work/$name"
  : >"$out"
  : >"$out.bytes"
  if [ "$full" = 1 ]; then
    "$lumahost" stream "$@" 2>/dev/null | tee >(wc -c >"$out.count-all") |
      dieharder -g 200 -a >>"$out" 2>&1 || true
  else
    local t
    for t in "${quick_tests[@]}"; do
      "$lumahost" stream "$@" 2>/dev/null | tee >(wc -c >"$out.count-$t") |
        dieharder -g 200 -d "$t" >"$out.test-$t" 2>&1 || true
      cat "$out.test-$t" >>"$out"
    done
  fi
}

# One job: KIND NAME OPTIONS, KIND dieharder or rank.
job() {
  local kind=$1 name=$2; shift 2
  case "$kind" in
    dieharder) battery "$name" "$@" ;;
    rank) "$lumahost" rank "$@" >"$work/$name" 2>&1 || true ;;
  esac
}

# The jobs, one a line. No line may end in a blank: xargs -L would join
# the next line to it.
plan="$work/plan"
: >"$plan"
plan_job() { echo "$*" >>"$plan"; }
plan_ranks() {
  local name=$1 i options; shift
  for i in "${!rank_tests[@]}"; do
    options=${rank_tests[$i]#*|}
    plan_job rank "$name.rank$i" "$@" $options
  done
}
for m in "${methods[@]}"; do
  f=$(( $(flags_of "$m") ))
  seed=$(seed_options "$m")
  extra=$(stream_options "$m")
  plan_job dieharder "$m.plain" --method "$m" $seed $extra
  if (( f & 0x60 )); then plan_job dieharder "$m.keys" --method "$m" $seed --keys 16 $extra; fi
  if (( f & 0x1E0 )); then plan_job dieharder "$m.counters" --method "$m" $seed --counters 16 $extra; fi
  plan_ranks "$m" --method "$m" $seed
  splits_of "$m" "$seed" >"$work/$m.splits"
  while IFS= read -r split; do
    name=${split%%|*}; options=$(split_options "$split")
    [ "$name" = counters ] || plan_job dieharder "$m.$name" --method "$m" $seed $options $extra
    plan_ranks "$m.$name" --method "$m" $seed $options
  done <"$work/$m.splits"
done
export -f battery job
export full lumahost work
quick_list="${quick_tests[*]}"
export quick_list
# Bash cannot export arrays: rebuild the quick set inside each job.
xargs -P "$jobs" -L 1 bash -c 'quick_tests=($quick_list); job "$@"' _ <"$plan"
# The counts of bytes come from the jobs' last readers, which may end just
# after them.
sleep 1
for count in "$work"/*.count-*; do
  [ -e "$count" ] || continue
  base=${count%.count-*}
  echo "${count##*.count-} $(tr -d ' ' <"$count")" >>"$base.bytes"
done

# Counts and failing test names of one run's verdicts: "P W F names".
verdicts() {
  local file="$work/$1"
  [ -f "$file" ] || { echo "- - - -"; return; }
  awk -F'|' '/PASSED|WEAK|FAILED/ {
      name = $1; gsub(/ /, "", name); ntup = $2; gsub(/ /, "", ntup)
      if ($6 ~ /PASSED/) p++; else if ($6 ~ /WEAK/) w++; else if ($6 ~ /FAILED/) {
        f++; label = (ntup != "0" ? name "(" ntup ")" : name)
        if (!seen[label]++) names = names (names ? ", " : "") label } }
    END { printf "%d %d %d %s\n", p, w, f, (names ? names : "-") }' "$file"
}

# One rank test's cell: pass, or FAIL with the ranks seen.
rank_cell() {
  awk '/^ranks / { low = $2; high = $4; sub(/;$/, "", high) }
       /^result: pass/ { verdict = "pass" }
       /^result: FAIL/ { verdict = "FAIL (" (low == high ? "rank " low : "ranks " low "-" high) ")" }
       END { print (verdict ? verdict : "-") }' "$work/$1"
}

# A count of bytes as the tables give sizes: 640 KB, 16 MB, 1.5 GB.
size_text() {
  awk -v b="$1" 'BEGIN { split("bytes KB MB GB TB", unit, " "); u = 1
    while (b >= 1024 && u < 5) { b /= 1024; u++ }
    printf (b == int(b) || b >= 10 ? "%.0f %s\n" : "%.1f %s\n"), b, unit[u] }'
}

# The bytes a dieharder test read, by dieharder's test number ("all" for
# --full) and the verdict file's order of tests.
dieharder_bytes() { awk -v t="$2" '$1 == t { print $2 }' "$work/$1.bytes"; }

# One split's part of the parallel cell: "pass to SIZE" (the most any test
# read), or "fails within SIZE (TESTS)": the fewest bytes a failing test
# read, then the failing tests, the earliest first, each with what it read;
# "as one stream does" when the method's own stream fails every one of
# them too, so that the split adds no weakness of its own.
split_cell() {
  local name=$1 own=$2.plain own_ranks=$2 p w f names most=0 t bytes least i verdict read_bytes inherited=1
  local failures="$work/$name.failures"
  : >"$failures"
  read -r p w f names < <(verdicts "$name")
  if [ "$p" != - ]; then
    local tests=("${quick_tests[@]}")
    [ "$full" = 1 ] && tests=(all)
    least=""
    for t in "${tests[@]}"; do
      bytes=$(dieharder_bytes "$name" "$t"); bytes=${bytes:-0}
      (( bytes > most )) && most=$bytes
      if [ "$f" != 0 ] && { [ "$full" = 1 ] || dieharder_failed "$name" "$t"; }; then
        if [ -z "$least" ] || (( bytes < least )); then least=$bytes; fi
        if [ "$full" = 1 ] || ! dieharder_failed "$own" "$t"; then inherited=0; fi
      fi
    done
    if [ "$f" != 0 ]; then
      local shown
      shown=$(echo "$names" | awk -F', ' '{ if (NF <= 4) print $0
        else print $1 ", " $2 ", " $3 " and " NF - 3 " more" }')
      printf '%s\t%s\n' "$least" "dieharder: $f of $((p + w + f)) verdicts FAILED, $shown" >>"$failures"
    fi
  fi
  for i in "${!rank_tests[@]}"; do
    [ -f "$work/$name.rank$i" ] || continue
    verdict=$(rank_cell "$name.rank$i")
    read_bytes=$(rank_bytes "$name.rank$i"); read_bytes=${read_bytes:-0}
    (( read_bytes > most )) && most=$read_bytes
    if [[ "$verdict" == FAIL* ]]; then
      [[ "$(rank_cell "$own_ranks.rank$i")" == FAIL* ]] || inherited=0
      verdict=${verdict#FAIL (}
      printf '%s\t%s\n' "$read_bytes" "${rank_tests[$i]%% (*}, $(size_text "$read_bytes"): ${verdict%)}" >>"$failures"
    fi
  done
  if [ -s "$failures" ]; then
    sort -n -k1,1 "$failures" >"$failures.sorted"
    echo "fails within $(size_text "$(head -n 1 "$failures.sorted" | cut -f1)")$( [ "$inherited" = 1 ] && echo ", as one stream does")" \
         "($(cut -f2 "$failures.sorted" | awk '{ printf "%s%s", (NR > 1 ? "; " : ""), $0 }'))"
  else
    echo "pass to $(size_text "$most")"
  fi
}

# Whether dieharder test T failed in run NAME.
dieharder_failed() { grep -q FAILED "$work/$1.test-$2" 2>/dev/null; }

# The bytes a rank test read, from its words line: "(16 MB)".
rank_bytes() {
  awk '/^words / { n = split($0, f, "("); split(f[n], m, /[ )]/); v = m[1]
         if (m[2] == "KB") v *= 1024; else if (m[2] == "MB") v *= 1048576
         else if (m[2] == "GB") v *= 1073741824
         printf "%.0f\n", v }' "$work/$1"
}

# What each method's algorithm is known to fail, so that a failure a
# correct implementation must show is read as such.
known() {
  case "$1" in
    RANUNI) echo "a Lehmer generator modulo 2^31 - 1, period 2^31 - 2 values (8 GB): its points lie on few hyperplanes, and the longer batteries fail it (SmallCrush's birthday spacings, a quarter of Crush, PractRand at 512 MB); dieharder's quick set on its values packed end to end (\`stream --pack31\`) does not. Each 32-bit word holds one 31-bit value with the top bit 0, which a battery that reads whole words fails at once: the rank tests read bits 0-30; the start-up ranks read whole words, whose zero top bits make 4 of every 128 columns zero (hence 123-124). Its stream advanced D words is the stream times 397204094^D modulo 2^31 - 1, so parts of one stream are correlated (2^40 apart, the quick set fails)" ;;
    SUBKEY32|SUBKEY64) echo "an arithmetic sequence by design: it fails nearly every test" ;;
    MT1998|MTHYBRID) echo "the 1998 seeding leaves the first draws structured (low start-up ranks; MTHYBRID only for seeds that are not multiples of 8192); the twister is linear over GF(2) in a 19937-bit state, as MT32's, whose binary rank fails in PractRand at 256 GB" ;;
    MT32) echo "linear over GF(2) in a 19937-bit state: binary-rank tests fail on large enough matrices (PractRand at 256 GB); these, up to 4096 x 4096, pass" ;;
    MT64) echo "linear over GF(2) in a 19937-bit state: Crush's linear-complexity test fails, and binary-rank tests do on matrices larger than the state; these, up to 4096 x 4096, pass" ;;
    XOR64) echo "xorshift64*: its lowest three bits are linear over GF(2) in a 64-bit state, so binary rank of the low bits fails at once (here, in Crush's low halves and in PractRand at 1 MB); a 64-bit state is small for long runs" ;;
    XOR128) echo "not for new work, kept for earlier results: an xorshift128+ variant that stores the sum back into its state, which the published xorshift128+ does not; no 512 x 512 matrix of its words has full rank, so binary rank fails within 16 MB (here and in PractRand; the published generator lasts a thousand times longer), and Crush's random walks fail on its high halves. Use XORGENS or PCG64I, or FRY4X64 for parallel tasks" ;;
    XOR1024) echo "xorshift1024*: its lowest three bits are linear over GF(2) in a 1024-bit state, so binary rank of the low bits fails on matrices larger than about 1400 (here at 4096 x 4096 from 256 MB, in PractRand at 2 GB); the upper bits, which the uniforms use, pass. Its children and its stream advanced are parts of the same recurrence and inherit the weakness (use their upper bits, or XOR4096 or XORGENS); spawn gives them, as they are no weaker than one stream" ;;
    XOR4096) echo "xorshift4096*: its lowest three bits are linear over GF(2), as XOR1024's, but in a 4096-bit state: a binary-rank test needs matrices larger than 4096 x 4096 to show it; nothing failed here, nor in PractRand by 16 GB" ;;
    FRY4X64|FRY2X64|FRY2X32) echo "nothing of its own; a position is a place in one stream, so nearby positions give the same words shifted (positions 1000 and 1001 fail at once): give tasks keys or counters" ;;
    MH3) echo "the MurmurHash3 finalizer iterated: a bijection walked from the seed, with no proven period" ;;
    PCG64I) echo "streams chosen by key from one seed differ only in the increment of one congruence and are correlated: the interleaved key streams fail (PractRand at 32 MB); so are the parts of one stream advanced by a power of two, 2^k steps on being the same state plus a constant in its low k + 2 bits (PractRand at 1 GB for 2^40, 256 MB for 2^48); give parallel tasks their own seeds, or use FRY4X64 counters" ;;
    PCG32I) echo "not for new work, kept for earlier results: 32 bits of state, and its output a bijection of the state, so no value repeats within its period of 2^32 words (16 GB): long tests find it too regular (Crush's MaxOft; PractRand at 1 GB). Its key streams are correlated, far more than PCG64I's (PractRand at 512 KB), and 2^40 and 2^48 are multiples of its period: advanced so far, it is the stream itself. Use PCG64I, or FRY4X64 for parallel tasks" ;;
    *) echo "-" ;;
  esac
}

# The long batteries' results on this method (TestU01 1.2.3, PractRand 0.94;
# how they were run is in the table's preamble below).
long_batteries() {
  case "$1" in
    FRY2X32) echo "SmallCrush, Crush pass; PractRand pass to 16 GB; keys pass to 8 GB" ;;
    FRY2X64|FRY4X64|MT1998|MTHYBRID) echo "SmallCrush pass; PractRand pass to 16 GB; keys pass to 8 GB" ;;
    RDRAND|XOR4096) echo "SmallCrush pass; PractRand pass to 16 GB" ;;
    FRY4X64|FRY2X64|FRY2X32) echo "nothing of its own; a position is a place in one stream, so nearby positions give the same words shifted (positions 1000 and 1001 fail at once): give tasks keys or counters" ;;
    MH3) echo "SmallCrush, Crush (interleaved, lo, hi) pass; PractRand pass to 64 GB" ;;
    MT64) echo "SmallCrush pass; Crush: LinearComp r = 0 and 29 fail (interleaved, lo, hi), nothing else; PractRand pass to 16 GB; keys pass to 8 GB" ;;
    MT32) echo "SmallCrush pass; PractRand fails at 256 GB ([Low8/32]BRank 12K; seed 1), passes to 128 GB; keys pass to 8 GB" ;;
    PCG64I) echo "SmallCrush pass; PractRand pass to 16 GB; keys fail at 32 MB (Gap-16)" ;;
    PCG32I) echo "SmallCrush pass; Crush: MaxOft t = 20 and 30 fail with p near 1 (too regular); PractRand fails at 1 GB (FPF-14+6/16), suspicious from 512 MB; keys fail at 512 KB (Gap-16; seed 1)" ;;
    RANUNI) echo "as u = x / 2^31: SmallCrush fails BirthdaySpacings, Collision; Crush fails 37 of 144 statistics (seed 1); PractRand on the packed values fails at 512 MB (raw words: at 4 KB)" ;;
    SUBKEY32|SUBKEY64) echo "SmallCrush: every statistic fails; PractRand fails at 1-4 KB" ;;
    XOR64) echo "SmallCrush pass; Crush lo: MatrixRank 1200 x 1200 and LinearComp fail, hi: pass; PractRand fails at 1 MB ([Low4/64]BRank 128)" ;;
    XOR128) echo "SmallCrush pass; Crush lo: pass, hi: RandomWalk1 M, J, R, C (L = 90) fail; PractRand fails at 16 MB on the words (BRank 512 and 768), 2 MB on the low halves (BRank 256), 512 MB on the high halves (BCFN)" ;;
    XOR1024) echo "SmallCrush pass; PractRand fails at 2 GB ([Low4/64]BRank 1536)" ;;
    XORGENS) echo "SmallCrush, Crush (interleaved, lo, hi) pass; PractRand pass to 16 GB" ;;
    *) echo "-" ;;
  esac
}

# The PractRand figures of the splits, measured once from outside as the
# long batteries were (how: the table's preamble below), by method and split.
split_practrand() {
  case "$1.$2" in
    MT32.children|FRY4X64.children|XORGENS.children) echo "PractRand pass to 4 GB" ;;
    XOR1024.children) echo "PractRand fails at 2 GB (the low-bit binary rank of one stream: copies of one linear recurrence keep its 1024-bit span)" ;;
    MT32.advanced40|MT64.advanced40|FRY2X32.advanced40|FRY4X64.advanced40|XORGENS.advanced40) echo "PractRand pass to 4 GB" ;;
    PCG64I.advanced40) echo "PractRand fails at 1 GB (seed 12345: 2 GB)" ;;
    PCG64I.advanced48) echo "PractRand fails at 256 MB (both seeds; 2^32 and 2^63 apart pass to 4 GB)" ;;
    PCG32I.advanced40) echo "PractRand fails at 1 KB (2^40 is a multiple of its period: the stream beside itself)" ;;
    FRY4X64.positions) echo "PractRand fails at 4 KB (one stream beside itself shifted by a word)" ;;
    FRY4X64.counters) echo "counters 1000, 1001: PractRand pass to 4 GB" ;;
    *) ;;
  esac
}

# The parallel cell: each split the method makes, its verdict here and the
# PractRand figure where there is one.
parallel_cell() {
  local m=$1 split name title cell="" part figure
  while IFS= read -r split; do
    name=${split%%|*}; title=${split#*|}; title=${title%%|*}
    part="$title: $(split_cell "$m.$name" "$m")"
    figure=$(split_practrand "$m" "$name")
    [ -n "$figure" ] && part="$part; $figure"
    cell="${cell:+$cell<br>}$part"
  done <"$work/$m.splits"
  echo "${cell:--}"
}

ranks() {
  "$lumahost" startup-rank --method "$1" --streams 16 2>/dev/null | tail -n 1 |
    sed 's/lowest \([0-9]*\), highest \([0-9]*\); interleaved lowest \([0-9]*\), highest \([0-9]*\)/\1-\2 (interleaved \3-\4)/'
}

# One table row a method.
row() {
  local m=$1 p w f names kp kw kf cp cw cf keys counters rank_cells="" i
  read -r p w f names < <(verdicts "$m.plain")
  read -r kp kw kf _ < <(verdicts "$m.keys")
  read -r cp cw cf _ < <(verdicts "$m.counters")
  keys=$([ "$kp" = - ] && echo "-" || echo "$kp/$kw/$kf")
  counters=$([ "$cp" = - ] && echo "-" || echo "$cp/$cw/$cf")
  for i in "${!rank_tests[@]}"; do rank_cells="$rank_cells $(rank_cell "$m.rank$i") |"; done
  echo "| $m | $p/$w/$f | $names | $keys | $counters | $(parallel_cell "$m") | $(ranks "$m") |$rank_cells $(long_batteries "$m") | $(known "$m") |"
}

titles=""
rules=""
for t in "${rank_tests[@]}"; do titles="$titles ${t%%|*} |"; rules="$rules---|"; done
header="| method | output P/W/F | failed | keys P/W/F | counters P/W/F | parallel streams | start-up ranks |$titles long batteries | known to fail |"

# The rows of this run, and, when only some methods were named, the other
# methods' rows of the table as it stood (when its columns are these), in
# the order of `lumahost methods`; below the table, the commit each run of
# rows was made from.
table=docs/quality.md
rows="$work/rows"
: >"$rows"
for m in "${methods[@]}"; do row "$m" >>"$rows"; done
keep_old=0
if [ ${#requested[@]} -gt 0 ] && [ -f "$table" ]; then
  if grep -qxF "$header" "$table"; then
    keep_old=1
  else
    echo "quality.sh: $table has other columns; only the rows of ${methods[*]} are written (run every method to make the whole table)" >&2
  fi
fi
merged="$work/merged"
: >"$merged"
for m in $(echo "$catalogue" | awk '{ print $1 }'); do
  line=$(grep -F "| $m |" "$rows" || true)
  if [ -z "$line" ] && [ "$keep_old" = 1 ]; then line=$(grep -F "| $m |" "$table" || true); fi
  if [ -n "$line" ]; then echo "$line" >>"$merged"; fi
done
made="$work/made"
if [ "$keep_old" = 1 ]; then
  grep -E '^(All rows were made|The rows of .* were made again) ' "$table" >"$made" || true
  echo "The rows of ${methods[*]} were made again from commit $commit on $today." >>"$made"
else
  echo "All rows were made from commit $commit on $today." >"$made"
fi

titles=""
rules=""
for t in "${rank_tests[@]}"; do titles="$titles ${t%%|*} |"; rules="$rules---|"; done
mkdir -p docs
{
  echo "# Quality of each method"
  echo
  echo "Made by \`scripts/quality.sh$( [ "$full" = 1 ] && echo " --full")\` on $(date -u +%Y-%m-%d)" \
       "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))."
  if [ "$full" = 1 ]; then
    echo "Each stream went through all of dieharder (\`dieharder -g 200 -a\`)."
  else
    echo "Each stream went through dieharder's quick set of this script" \
         "(\`dieharder -g 200 -d N\` for N in ${quick_tests[*]}; see the script for why these);" \
         "\`--full\` runs all of them."
  fi
  cat <<'EOF'
The streams start at seed 1 (RDRAND takes no seed); 64-bit methods reach dieharder as low
and high halves of each word, and RANUNI as its 31-bit values packed end to end (`lumahost
stream --pack31`). "Keys" and "counters" are the streams of keys (or counters) 1 ... 16
interleaved word by word, as parallel tasks draw them. Counts are PASSED / WEAK / FAILED:
dieharder rates about one test in a hundred WEAK on any good generator.

The parallel column splits one stream as tasks are given parts of it, and interleaves the
parts word by word (`lumahost stream` and `lumahost rank` with the options in brackets):
the first four children that `spawn(4)` gives, for every method that makes children
(`--children 4`); the stream beside itself advanced 2^40 and 2^48 words, for every method
whose advance jumps (`--advanced 0x10000000000`, `--advanced 0x1000000000000`); and for
the counter-based methods the streams of counters 1 ... 16 (the counters column's
dieharder run) and the streams at positions 1000 and 1001 (`--positions 1000,1001`).
Which methods make which splits is what lumahost makes of each method's record, not a
list here. Each split went through the dieharder set above and the three rank tests of
the rank columns: "pass to" gives the most any of them read, and a failing split the
fewest bytes a failing test read and the tests that failed (dieharder's names, or the
rank test with the ranks seen). The PractRand figures beside them were measured from
outside as the long batteries were (PractRand 0.94, the interleaved words through
`RNG_test stdin64` or `stdin32`, seeds 1 and 12345, up to 4 GB; handed to the project on
2027-01-04): where this script's tests pass a split, PractRand's longer reading decides.

Start-up ranks are the GF(2) ranks of the first eight 128 x 128 bit matrices of the
streams of seeds 1 ... 16 (rows of 128 bits from consecutive words), lowest-highest, and
of the same streams interleaved; a random matrix has rank 126-128.

The rank columns are `lumahost rank`, the binary-rank test of this project, on the words
of seed 1: N x N bit matrices filled row after row from the lowest 4 bits of each word
(32 matrices of 128 x 128, 8 of 4096 x 4096) or from whole words (512 matrices of
512 x 512; RANUNI's 31 bits), each rank counted and set against the exact distribution of
the rank of a random matrix. The sizes in brackets are the output read, in 64-bit words
(32-bit methods read half as much for the low bits). A test fails when a p-value is below
1e-10 (the chance of a rank as low as the lowest seen among that many random matrices, or
the chi-square of the counts by rank); a failing cell gives the ranks seen. Bits that are
linear over GF(2) in a state of S bits give every matrix larger than S columns of those
bits a rank of at most S: the lowest three bits of the xorshift-star methods, found here
in the first megabyte (XOR64) and the first 256 MB (XOR1024).

The long batteries were run once on `lumahost stream` output, on seeds 1 and 12345
(measured 2026-12-25): TestU01 1.2.3 (SmallCrush, Crush) and PractRand 0.94, both built
with -O2. A failure there is a p-value outside [1e-10, 1 - 1e-10]; every failure shown
appeared with both seeds, except where the cell names seed 1 (runs made on it alone);
the reruns on seed 12345 went to at most 4 GB in PractRand. How the words were fed:
PractRand read `RNG_test stdin64` for 64-bit methods and `stdin32` for 32-bit methods,
from 1 KB up to the length shown, stopping at the first FAIL; TestU01 read 32-bit methods
as written and 64-bit methods three ways: interleaved (low half, then high half), low
halves only ("lo") and high halves only ("hi"); RANUNI went to TestU01 as u = x / 2^31
and to PractRand as its 31-bit values packed end to end; "keys" are the streams of keys
1 ... 4 interleaved word by word (`--keys 4`), through PractRand up to 8 GB.

To rerun them with your own builds of the batteries, pipe the words in:

    lumahost stream --method XOR128 --seed 1 | RNG_test stdin64
    lumahost stream --method MT32 --seed 1 | RNG_test stdin32
    lumahost stream --method RANUNI --seed 1 --pack31 | RNG_test stdin32
    lumahost stream --method PCG64I --seed 1 --keys 4 | RNG_test stdin64
    lumahost stream --method PCG64I --seed 1 --advanced 0x10000000000 | RNG_test stdin64
    lumahost stream --method FRY4X64 --seed 1 --positions 1000,1001 | RNG_test stdin64

PractRand doubles the length it has tested until a test fails or it is stopped
(`-tlmax` sets where it stops). For TestU01, a small program of yours reads the same
words from standard input as its generator (for a 64-bit method the low half, then the
high half, or one half alone) and runs `bbattery_SmallCrush` or `bbattery_Crush` on it.
EOF
  echo
  echo "$header"
  echo "|---|---|---|---|---|---|---|$rules---|---|"
  cat "$merged"
  echo
  cat "$made"
} >"$table.new"
mv "$table.new" "$table"
echo "wrote $table"
