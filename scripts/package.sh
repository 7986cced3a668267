#!/usr/bin/env bash
# Installs what is missing, builds kavrel and makes its Debian package,
# build/kavrel_<version>_amd64.deb, then checks it: its desktop entry,
# its AppStream metadata and lintian (which fails on errors).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DKAVREL_BUILD_TESTS=ON -DKAVREL_BUILD_BENCHMARKS=ON
(cd build && cpack -G DEB >/dev/null)
scripts/check-package.sh build/kavrel_*_amd64.deb
