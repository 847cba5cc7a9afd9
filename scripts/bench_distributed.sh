#!/usr/bin/env bash
# The distributed shuffle's speed (not a test): lumahost shuffle in one
# process beside lumashuf.dask.shuffle_csv on local clusters of 1, 2 and 4
# worker processes, in one run, on the generated table of 1 GB that
# scripts/bench_shuffle.sh uses (made once in build/release/bench-tables/).
# The package is installed by its one documented command into a scratch
# virtual environment. Prints the table of docs/distributed.md and writes
# its plot, docs/distributed-scaling.svg.
# Usage: scripts/bench_distributed.sh [REPETITIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3  # not whichever python3 comes first on PATH
release=build/release
[ -x "$release/lumahost" ] || { echo "no $release/lumahost: build the release preset first" >&2; exit 1; }
tables=$release/bench-tables
mkdir -p "$tables"
[ -s "$tables/1gb.csv" ] || scripts/make_bench_table.py 10000000 20 "$tables/1gb.csv"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/python" -m pip install --quiet --no-build-isolation ./python
root=$(pwd)
(cd "$scratch" && venv/bin/python "$root/bench/distributed_scaling.py" --lumahost "$root/$release/lumahost" \
   --table "$root/$tables/1gb.csv" --work "$scratch" --repetitions "${1:-3}" \
   --svg "$root/docs/distributed-scaling.svg")
