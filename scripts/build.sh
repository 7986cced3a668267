#!/usr/bin/env bash
# Configures and builds kavrel into build/ (or the folder given as $1, with
# further CMake options after it): every target, or those that
# BUILD_TARGETS names.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAVREL_WARNINGS_AS_ERRORS=$werror "$@" >/dev/null
# shellcheck disable=SC2086 # a list of targets
cmake --build "$build_dir" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
