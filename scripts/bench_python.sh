#!/usr/bin/env bash
# The Python package's speed beside numpy's bit generators, in one run
# (python/benchmarks/speed.py): the package installed into a scratch
# virtual environment of Debian's interpreter, run on one core.
# Usage: scripts/bench_python.sh [REPETITIONS] [CORE]
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-7}
core=${2:-${BENCH_CORE:-0}}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation ./python
echo "Python package, core $core"
# numpy's kernels as they run by default, without the OpenBLAS overrides
# some machines set.
(cd "$scratch" && env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE \
   taskset -c "$core" venv/bin/python "$OLDPWD/python/benchmarks/speed.py" "$repetitions")
