#!/usr/bin/env bash
# Builds the release preset and shuffles the example treatment-arm table
# with a published method and seed, as the user guide's recipe repeats it.
# Standard output is the shuffled table alone; the build speaks on
# standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
cmake --preset release >&2
cmake --build --preset release >&2
exec build/release/lumahost --set OSENV.ZOV_RNG_METHOD=MT32 \
  shuffle --seed 20261223 --columns slot1,slot2,slot3,slot4 examples/arms.csv
