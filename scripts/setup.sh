#!/usr/bin/env bash
# Installs the Debian packages the build needs, when run as root and missing.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libcsv-dev
          librandom123-dev libpcg-cpp-dev clang-14 libclang-rt-14-dev valgrind time lintian dpkg-dev hyperfine pkgconf
          libtsan2 python3-dev python3-pybind11 python3-numpy python3-pytest python3-setuptools python3-pip
          python3-venv python3-dask python3-distributed
          r-base-dev r-cran-rcpp r-cran-testthat r-cran-withr r-cran-future r-cran-future.apply
          r-cran-bench)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "missing packages: ${missing[*]}" >&2
    echo "install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
