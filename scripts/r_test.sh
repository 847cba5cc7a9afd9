#!/usr/bin/env bash
# The R package's suite: the release build's C++ package installed into a
# scratch prefix (found through PKG_CONFIG_PATH, its library through
# LD_LIBRARY_PATH), the R package built from r/ and checked by
# `R CMD check --no-manual`, which installs it, runs its examples and its
# testthat suite beside the release build's lumahost, and must end with no
# warning and no note but those docs/r.md explains; then the permutation
# example on one process and on 2 and 4 workers, which must print the same
# p-value. Expects the release build (scripts/test.sh makes it first).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
release=build/release
[ -x "$release/lumahost" ] || { echo "no $release/lumahost: build the release preset first" >&2; exit 1; }
command -v R >/dev/null || { echo "no R: run scripts/setup.sh as root" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
for component in random random_dev; do
  cmake --install "$release" --prefix "$prefix" --component "$component" >/dev/null
done
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
export LD_LIBRARY_PATH="$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# What the tests compare with, and that they may not skip it.
export LUMAHOST="$root/$release/lumahost" LUMASHUF_SOURCE_DIR="$root" LUMASHUF_REQUIRE_LUMAHOST=1
# testthat runs the tests that skip_on_cran() guards (the future workers).
export NOT_CRAN=true
# Nothing is fetched: the check of future file times would ask a time
# server, and its check of dependency cycles reads the repositories' index,
# here an empty one in the scratch folder.
export _R_CHECK_FUTURE_FILE_TIMESTAMPS_=FALSE
mkdir -p "$scratch/repository/src/contrib"
: >"$scratch/repository/src/contrib/PACKAGES"
repository="file://$scratch/repository"
echo "options(repos = c(CRAN = '$repository', BioCsoft = '$repository'," \
  "BioCann = '$repository', BioCexp = '$repository'))" >"$scratch/Rprofile"
export R_PROFILE_USER="$scratch/Rprofile"

cd "$scratch"
R CMD build --no-build-vignettes "$root/r" >build.log 2>&1 || { cat build.log >&2; exit 1; }
tarball=$(ls lumashuf_*.tar.gz)
if ! R CMD check --no-manual "$tarball" >check.out 2>&1; then
  cat check.out >&2
  for log in lumashuf.Rcheck/tests/testthat.Rout.fail lumashuf.Rcheck/00install.out; do
    [ -f "$log" ] && { echo "== $log" >&2; tail -60 "$log" >&2; }
  done
  exit 1
fi
cat check.out
# testthat's own count, for the summary of scripts/test.sh.
grep -h '\[ FAIL [0-9]* |' lumashuf.Rcheck/tests/testthat.Rout* 2>/dev/null | tail -1 || true
# Every note must be one docs/r.md explains ("R CMD check's notes"); a
# warning never passes.
log=lumashuf.Rcheck/00check.log
if grep -q "WARNING" "$log"; then
  echo "R CMD check gave a warning" >&2
  exit 1
fi
explained='checking for future file timestamps'
unexplained=$(grep -E '\.\.\. NOTE$' "$log" | grep -Ev "$explained" || true)
if [ -n "$unexplained" ]; then
  echo "R CMD check gave notes docs/r.md does not explain:" >&2
  echo "$unexplained" >&2
  exit 1
fi

export R_LIBS="$scratch/lumashuf.Rcheck${R_LIBS:+:$R_LIBS}"

# docs/r.md's recipe, run as written from the repository's root, repeats
# the allocation scripts/run.sh prints.
sed -n '/^<!-- recipe -->$/,/^<!-- end of recipe -->$/p' "$root/docs/r.md" | grep -v '^<!--\|^```' \
  >"$scratch/recipe.R"
(cd "$root" && Rscript "$scratch/recipe.R") >"$scratch/recipe.out"
"$root/scripts/run.sh" >"$scratch/run.out" 2>"$scratch/run.err" || { cat "$scratch/run.err" >&2; exit 1; }
if ! cmp -s "$scratch/recipe.out" "$scratch/run.out"; then
  echo "docs/r.md's recipe does not repeat the allocation scripts/run.sh prints:" >&2
  diff "$scratch/recipe.out" "$scratch/run.out" >&2 || true
  exit 1
fi
echo "docs/r.md's recipe repeats scripts/run.sh's allocation"

# The example's p-value on one process and on 2 and 4 workers.
example="$root/r/inst/examples/permutation_test.R"
values=()
for workers in 1 2 4; do
  out=$(Rscript "$example" "$workers" 20000)
  echo "$out"
  values+=("$(echo "$out" | tail -n 1)")
done
if [ "${values[0]}" != "${values[1]}" ] || [ "${values[0]}" != "${values[2]}" ]; then
  echo "the permutation example's p-values differ: ${values[*]}" >&2
  exit 1
fi
