#!/usr/bin/env bash
# Installs what is missing, builds kavrel and runs every test: the normal
# build's and the checks of its Debian package, then all of them again
# built with AddressSanitizer and UndefinedBehaviorSanitizer (with clang),
# together with a short run of each fuzz target from its seed corpus
# (FUZZ_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

scripts/build.sh build -DKAVREL_BUILD_TESTS=ON -DKAVREL_BUILD_BENCHMARKS=ON
ctest --test-dir build --output-on-failure -j2
# The Debian package, checked without installing it.
scripts/package.sh

CC=clang CXX=clang++ scripts/build.sh build-sanitize \
  -DKAVREL_SANITIZE=ON -DKAVREL_BUILD_FUZZERS=ON -DKAVREL_BUILD_BENCHMARKS=OFF \
  -DKAVREL_FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build-sanitize --output-on-failure -j2
