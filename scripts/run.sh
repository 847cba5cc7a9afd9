#!/usr/bin/env bash
# Builds the release preset and shuffles the example treatment-arm table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/lumahost --option "rngseed=20261223" \
  shuffle --columns slot1,slot2,slot3,slot4 examples/arms.csv
