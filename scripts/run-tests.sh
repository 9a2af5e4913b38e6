#!/usr/bin/env bash
# Sets up the machine, builds kirotext with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole test suite: the unit tests, the
# command-line checks, and the checks of written files with swf-parser and
# Ruffle in Chromium; then the tests of several threads at once under
# ThreadSanitizer, in a build of their own, and, when clang is installed, each
# fuzz target for 60 seconds. Before that it checks the formatting of the
# sources against .clang-format and builds every target (tests and benchmarks
# included) in Release with -Wall -Wextra -Werror. Any failure (a fuzz finding
# included) makes the script exit non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check-format.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIROTEXT_WARNINGS_AS_ERRORS=ON \
  -DKIROTEXT_BUILD_TESTS=ON -DKIROTEXT_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/release
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIROTEXT_SANITIZE=ON >/dev/null
cmake --build build/test
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build/test --output-on-failure -j "$jobs"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIROTEXT_SANITIZE_THREAD=ON >/dev/null
cmake --build build/tsan --target kirotext_thread_tests
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" build/tsan/tests/kirotext_thread_tests
# The fuzz targets, 60 s each (at once), where clang and its fuzzer runtime are there.
if command -v clang++ >/dev/null 2>&1; then
  scripts/fuzz.sh 60 1 fresh
fi
