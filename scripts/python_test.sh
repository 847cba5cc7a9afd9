#!/usr/bin/env bash
# The Python package's suite: the package built and installed, by its one
# documented command (with --no-index: nothing is fetched), into a scratch
# virtual environment of Debian's own interpreter (which sees Debian's numpy
# and pytest), and python/tests run there under pytest, beside the release
# build's lumahost and the C++ package's example program, which the tests
# compare with. Expects the release build (scripts/test.sh makes it first).
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3  # not whichever python3 comes first on PATH
release=build/release
[ -x "$release/lumahost" ] || { echo "no $release/lumahost: build the release preset first" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation ./python
c++ -std=c++20 -O2 -I cpp/include examples/cpp/lumashuf_example.cpp \
  "$release/cpp/liblumashuf_random.a" -o "$scratch/lumashuf_example"

# From the scratch folder, so that the installed package is the one imported.
root=$(pwd)
(cd "$scratch" && LUMAHOST="$root/$release/lumahost" LUMASHUF_EXAMPLE="$scratch/lumashuf_example" \
   venv/bin/python -m pytest -q -p no:cacheprovider "$root/python/tests")
