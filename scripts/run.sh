#!/usr/bin/env bash
# Installs what the programs need, builds kavrel and kavrel-query (no tests,
# no benchmarks) and opens the viewer on the sample database in sample/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --programs
BUILD_TARGETS="kavrel kavrel-query" scripts/build.sh build \
  -DKAVREL_BUILD_TESTS=OFF -DKAVREL_BUILD_BENCHMARKS=OFF
cd sample
exec ../build/main_window/kavrel
