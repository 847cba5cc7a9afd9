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

For each method, from seed 1:
  - dieharder on its output and, for methods that take keys or counters, on
    the streams of keys (or counters) 1 ... 16 interleaved word by word, as
    parallel tasks draw them;
  - lumahost rank: the GF(2) ranks of bit matrices of its words, three tests
    sized to show the known linear bits of the xorshift methods;
  - lumahost startup-rank: the ranks of the first draws of seeds 1 ... 16.
The long batteries' column is not measured here (they take days): it holds
the results recorded in this script, and the table says how to rerun them.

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

# The method a name selects, as lumahost reads it: the first word of the
# rank test's first line. A name lumahost does not take makes it complain.
resolve() {
  local out
  out=$("$lumahost" rank --method "$1" --seed 1 --size 1 --matrices 1 2>"$work/resolve") || true
  if [ -s "$work/resolve" ] || [ -z "$out" ]; then
    echo "quality.sh: no such method: $1" >&2
    sed 's/^/  /' "$work/resolve" >&2
    return 1
  fi
  echo "${out%%,*}"
}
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

# RANUNI's words hold 31-bit values with the top bit 0: the batteries get
# the values packed end to end, the rank tests its 31 bits of each word.
stream_options() { [ "$1" = RANUNI ] && echo "--pack31" || true; }
word_bits() { [ "$1" = RANUNI ] && echo "--bits 0-30" || true; }

# The binary-rank tests: TITLE|OPTIONS. Sized so that the linear low bits
# of the xorshift-star methods show (three linear bits a word: rank at most
# the state's bits plus the rest) and a sound method passes.
rank_tests=(
  "rank, low 4 bits, 128 x 128 (1 MB)|--bits 0-3 --size 128 --matrices 32"
  "rank, words, 512 x 512 (16 MB)|--size 512 --matrices 512"
  "rank, low 4 bits, 4096 x 4096 (256 MB)|--bits 0-3 --size 4096 --matrices 8"
)

# One dieharder run over one stream: writes the verdict lines to $work/NAME.
battery() {
  local name=$1; shift
  local out="$work/$name"
  : >"$out"
  if [ "$full" = 1 ]; then
    "$lumahost" stream "$@" 2>/dev/null | dieharder -g 200 -a >>"$out" 2>&1 || true
  else
    local t
    for t in "${quick_tests[@]}"; do
      "$lumahost" stream "$@" 2>/dev/null | dieharder -g 200 -d "$t" >>"$out" 2>&1 || true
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
for m in "${methods[@]}"; do
  f=$(( $(flags_of "$m") ))
  extra=$(stream_options "$m")
  plan_job dieharder "$m.plain" --method "$m" --seed 1 $extra
  if (( f & 0x60 )); then plan_job dieharder "$m.keys" --method "$m" --seed 1 --keys 16 $extra; fi
  if (( f & 0x1E0 )); then plan_job dieharder "$m.counters" --method "$m" --seed 1 --counters 16 $extra; fi
  for i in "${!rank_tests[@]}"; do
    options=${rank_tests[$i]#*|}
    [[ "$options" == *--bits* ]] || options="$options $(word_bits "$m")"
    plan_job rank "$m.rank$i" --method "$m" --seed 1 $options
  done
done
export -f battery job
export full lumahost work
quick_list="${quick_tests[*]}"
export quick_list
# Bash cannot export arrays: rebuild the quick set inside each job.
xargs -P "$jobs" -L 1 bash -c 'quick_tests=($quick_list); job "$@"' _ <"$plan"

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

# What each method's algorithm is known to fail, so that a failure a
# correct implementation must show is read as such.
known() {
  case "$1" in
    RANUNI) echo "a Lehmer generator modulo 2^31 - 1, period 2^31 - 2 values (8 GB): its points lie on few hyperplanes, and the longer batteries fail it (SmallCrush's birthday spacings, a quarter of Crush, PractRand at 512 MB); dieharder's quick set on its values packed end to end (\`stream --pack31\`) does not. Each 32-bit word holds one 31-bit value with the top bit 0, which a battery that reads whole words fails at once: the rank tests read bits 0-30; the start-up ranks read whole words, whose zero top bits make 4 of every 128 columns zero (hence 123-124)" ;;
    SUBKEY32|SUBKEY64) echo "an arithmetic sequence by design: it fails nearly every test" ;;
    MT1998|MTHYBRID) echo "the 1998 seeding leaves the first draws structured (low start-up ranks; MTHYBRID only for seeds that are not multiples of 8192); the twister is linear over GF(2) in a 19937-bit state, as MT32's, whose binary rank fails in PractRand at 256 GB" ;;
    MT32) echo "linear over GF(2) in a 19937-bit state: binary-rank tests fail on large enough matrices (PractRand at 256 GB); these, up to 4096 x 4096, pass" ;;
    MT64) echo "linear over GF(2) in a 19937-bit state: Crush's linear-complexity test fails, and binary-rank tests do on matrices larger than the state; these, up to 4096 x 4096, pass" ;;
    XOR64) echo "xorshift64*: its lowest three bits are linear over GF(2) in a 64-bit state, so binary rank of the low bits fails at once (here, in Crush's low halves and in PractRand at 1 MB); a 64-bit state is small for long runs" ;;
    XOR128) echo "not for new work, kept for earlier results: an xorshift128+ variant that stores the sum back into its state, which the published xorshift128+ does not; no 512 x 512 matrix of its words has full rank, so binary rank fails within 16 MB (here and in PractRand; the published generator lasts a thousand times longer), and Crush's random walks fail on its high halves. Use XORGENS or PCG64I, or FRY4X64 for parallel tasks" ;;
    XOR1024) echo "xorshift1024*: its lowest three bits are linear over GF(2) in a 1024-bit state, so binary rank of the low bits fails on matrices larger than about 1400 (here at 4096 x 4096 from 256 MB, in PractRand at 2 GB); the upper bits, which the uniforms use, pass" ;;
    XOR4096) echo "xorshift4096*: its lowest three bits are linear over GF(2), as XOR1024's, but in a 4096-bit state: a binary-rank test needs matrices larger than 4096 x 4096 to show it; nothing failed here, nor in PractRand by 16 GB" ;;
    MH3) echo "the MurmurHash3 finalizer iterated: a bijection walked from the seed, with no proven period" ;;
    PCG64I) echo "streams chosen by key from one seed differ only in the increment of one congruence and are correlated: the interleaved key streams fail (PractRand at 32 MB); give parallel tasks their own seeds, or use FRY4X64" ;;
    PCG32I) echo "not for new work, kept for earlier results: 32 bits of state, and its output a bijection of the state, so no value repeats within its period of 2^32 words (16 GB): long tests find it too regular (Crush's MaxOft; PractRand at 1 GB). Its key streams are correlated, far more than PCG64I's (PractRand at 512 KB). Use PCG64I, or FRY4X64 for parallel tasks" ;;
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

ranks() {
  "$lumahost" startup-rank --method "$1" --seed 1 --streams 16 2>/dev/null | tail -n 1 |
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
  echo "| $m | $p/$w/$f | $names | $keys | $counters | $(ranks "$m") |$rank_cells $(long_batteries "$m") | $(known "$m") |"
}

# The rows of this run, and, when only some methods were named, the other
# methods' rows of the table as it stood, in the order of `lumahost methods`.
table=docs/quality.md
rows="$work/rows"
: >"$rows"
for m in "${methods[@]}"; do row "$m" >>"$rows"; done
merged="$work/merged"
: >"$merged"
for m in $(echo "$catalogue" | awk '{ print $1 }'); do
  line=$(grep -F "| $m |" "$rows" || true)
  if [ -z "$line" ] && [ -f "$table" ]; then line=$(grep -F "| $m |" "$table" || true); fi
  if [ -n "$line" ]; then echo "$line" >>"$merged"; fi
done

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
The streams start at seed 1; 64-bit methods reach dieharder as low and high halves of
each word, and RANUNI as its 31-bit values packed end to end (`lumahost stream --pack31`).
"Keys" and "counters" are the streams of keys (or counters) 1 ... 16 interleaved word by
word, as parallel tasks draw them. Counts are PASSED / WEAK / FAILED: dieharder rates about
one test in a hundred WEAK on any good generator.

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

PractRand doubles the length it has tested until a test fails or it is stopped
(`-tlmax` sets where it stops). For TestU01, a small program of yours reads the same
words from standard input as its generator (for a 64-bit method the low half, then the
high half, or one half alone) and runs `bbattery_SmallCrush` or `bbattery_Crush` on it.
EOF
  echo
  echo "| method | output P/W/F | failed | keys P/W/F | counters P/W/F | start-up ranks |$titles long batteries | known to fail |"
  echo "|---|---|---|---|---|---|$rules---|---|"
  cat "$merged"
} >"$table.new"
mv "$table.new" "$table"
echo "wrote $table"
