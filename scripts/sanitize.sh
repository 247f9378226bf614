#!/usr/bin/env bash
# Builds the libraries, programs and tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (or $SEAL_ASAN_BUILD_DIR) and runs
# the tests there; the first memory error, leak or undefined operation fails
# the run. Extra arguments go to cmake's configure step.
#
# Left out: the Debian packages' test (it checks a release build's package,
# windows included), the windows (they double the build for code that holds no station
# logic and is tested in the plain build) and the benchmarks (timings under a
# sanitizer mean nothing). Every test program and every program a test starts
# (simulators, sealdesk, the example) comes from this one build, so children
# carry the sanitizers too.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SEAL_ASAN_BUILD_DIR:-build-asan}
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
# -O1 with line tables only: the build takes a good deal less time than -O2 -g,
# and the reports still name file and line.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DSEAL_BUILD_GUI=OFF -DSEAL_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" "$@"
time cmake --build "$build_dir" -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
# The trials judge no memory growth under a sanitizer's quarantine.
export SEAL_SANITIZED=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
time ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" --label-exclude packages
