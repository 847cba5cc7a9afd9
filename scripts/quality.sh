#!/usr/bin/env bash
# The quality table of every method (or of those named): dieharder's verdicts
# on each method's raw output, on the streams of keys 1 ... 16 and of
# counters 1 ... 16 interleaved word by word (as parallel tasks draw them,
# for the methods that take keys or counters), and the start-up ranks of
# the first draws of 16 consecutive seeds. Writes docs/quality.md.
#
# Usage: scripts/quality.sh [--full] [--jobs N] [METHOD...]
#   default: the quick set of tests below, about a minute per stream;
#   --full:  dieharder -a, about half an hour per stream.
#
# The quick set keeps dieharder's tests rated "Good" that finish in seconds
# and between them look at what generators get wrong: bit-level linearity
# (6x8 binary rank, bitstream, count the 1s), lattice and spacing structure
# (birthdays, parking lot, minimum distance in 2 and 3 dimensions, squeeze),
# order and runs (OPERM5, runs, craps, STS runs) and bit frequencies (STS
# monobit and serial). The 32x32 binary rank test (20 s) and the GCD test
# (over two minutes) are left to --full.
set -euo pipefail
cd "$(dirname "$0")/.."

full=0
jobs=$(( $(nproc) > 2 ? $(nproc) - 1 : 1 ))
methods=()
while [ $# -gt 0 ]; do
  case "$1" in
    --full) full=1 ;;
    --jobs) shift; jobs=$1 ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) methods+=("$1") ;;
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

# Every method once, with its flags: METHOD FLAGS.
catalogue=$("$lumahost" methods | awk 'NR > 1 && !seen[$2]++ { print $2, $4 }')
if [ ${#methods[@]} -eq 0 ]; then
  mapfile -t methods < <(echo "$catalogue" | awk '{ print $1 }')
fi
flags_of() { echo "$catalogue" | awk -v m="$1" '$1 == m { print $2 }'; }

quick_tests=(0 1 3 4 8 9 10 11 12 13 15 16 100 101 102)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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

# The runs to make, one a line: NAME METHOD-AND-STREAM-OPTIONS.
plan="$work/plan"
: >"$plan"
for m in "${methods[@]}"; do
  flags=$(flags_of "$m")
  if [ -z "$flags" ]; then
    echo "unknown method: $m" >&2
    exit 2
  fi
  f=$((flags))
  echo "$m.plain --method $m --seed 1" >>"$plan"
  if (( f & 0x60 )); then echo "$m.keys --method $m --seed 1 --keys 16" >>"$plan"; fi
  if (( f & 0x1E0 )); then echo "$m.counters --method $m --seed 1 --counters 16" >>"$plan"; fi
done
export -f battery
export full lumahost work
quick_list="${quick_tests[*]}"
export quick_list
# Bash cannot export arrays: rebuild the quick set inside each job.
xargs -P "$jobs" -L 1 bash -c 'quick_tests=($quick_list); battery "$@"' _ <"$plan"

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

# What each method's algorithm is known to fail, so that a failure a
# correct implementation must show is read as such.
known() {
  case "$1" in
    RANUNI) echo "a Lehmer generator modulo 2^31 - 1: 31-bit outputs whose points lie on few hyperplanes; it fails many tests by design" ;;
    SUBKEY32|SUBKEY64) echo "an arithmetic sequence by design: it fails nearly every test" ;;
    MT1998|MTHYBRID) echo "the 1998 seeding leaves the first draws structured (low start-up ranks; MTHYBRID only for seeds that are not multiples of 8192); linear over GF(2), so long binary-rank tests fail in larger batteries" ;;
    MT32|MT64) echo "linear over GF(2): long binary-rank and linear-complexity tests fail in larger batteries" ;;
    XOR64) echo "xorshift64*: its lowest bits are weak (binary rank of low bits); a 64-bit state is small for long runs" ;;
    XOR128) echo "an xorshift128+ variant that feeds the sum back into the state; its low bits are the weakest" ;;
    XOR1024|XOR4096) echo "xorshift-star: the lowest output bit is a linear sequence (binary rank, linear complexity)" ;;
    MH3) echo "the MurmurHash3 finalizer iterated: a bijection walked from the seed, with no proven period" ;;
    PCG64I|PCG32I) echo "streams chosen by key from one seed differ only in the increment of one congruence and are correlated: the interleaved key streams fail (far more for the 32-bit state); give parallel tasks their own seeds, or use FRY4X64" ;;
    *) echo "-" ;;
  esac
}

ranks() {
  "$lumahost" startup-rank --method "$1" --seed 1 --streams 16 2>/dev/null | tail -n 1 |
    sed 's/lowest \([0-9]*\), highest \([0-9]*\); interleaved lowest \([0-9]*\), highest \([0-9]*\)/\1-\2 (interleaved \3-\4)/'
}

# One table row a method.
row() {
  local m=$1 p w f names kp kw kf cp cw cf keys counters
  read -r p w f names < <(verdicts "$m.plain")
  read -r kp kw kf _ < <(verdicts "$m.keys")
  read -r cp cw cf _ < <(verdicts "$m.counters")
  keys=$([ "$kp" = - ] && echo "-" || echo "$kp/$kw/$kf")
  counters=$([ "$cp" = - ] && echo "-" || echo "$cp/$cw/$cf")
  echo "| $m | $p/$w/$f | $names | $keys | $counters | $(ranks "$m") | $(known "$m") |"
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
  echo "The streams start at seed 1; 64-bit methods reach dieharder as low and high halves of"
  echo "each word. \"Keys\" and \"counters\" are the streams of keys (or counters) 1 ... 16"
  echo "interleaved word by word, as parallel tasks draw them. Counts are PASSED / WEAK / FAILED:"
  echo "dieharder rates about one test in a hundred WEAK on any good generator."
  echo
  echo "Start-up ranks are the GF(2) ranks of the first eight 128 x 128 bit matrices of the"
  echo "streams of seeds 1 ... 16 (rows of 128 bits from consecutive words), lowest-highest, and"
  echo "of the same streams interleaved; a random matrix has rank 126-128."
  echo
  echo "| method | output P/W/F | failed | keys P/W/F | counters P/W/F | start-up ranks | known to fail |"
  echo "|---|---|---|---|---|---|---|"
  cat "$merged"
} >"$table.new"
mv "$table.new" "$table"
echo "wrote $table"
