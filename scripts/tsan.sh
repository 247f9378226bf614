#!/usr/bin/env bash
# Builds the station's engine and road tests with ThreadSanitizer into
# build-tsan/ (or $SEAL_TSAN_BUILD_DIR) and runs them; the first data race,
# lock-order inversion or thread leak fails the run. The engine shares state
# between its workers, filing, status, command and closing threads, the
# receiver and the windows: these are the tests that drive all of them.
#
# Left out: the windows (no Qt in this build), the benchmarks, and tests of
# code that runs on one thread. The windows' tests run under the sanitizer by
# hand, with what Qt hands between threads out of sight suppressed:
#   cmake -S . -B build-tsan-gui -G Ninja -DSEAL_BUILD_BENCH=OFF \
#     -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread
#   cmake --build build-tsan-gui --target gui_test
#   TSAN_OPTIONS=suppressions=$PWD/scripts/tsan-qt.supp QT_QPA_PLATFORM=offscreen build-tsan-gui/tests/gui/gui_test
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SEAL_TSAN_BUILD_DIR:-build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"
tests=(
  api_test
  commandfiles_test
  device_test
  esdstate_test
  journal_test
  metrics_test
  refeed_test
  road_test
  roadfake_test
  roadthreads_test
  station_test
  testxz_test
  testxzjournal_test
  zfiling_test
)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DSEAL_BUILD_GUI=OFF -DSEAL_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" "$@"
time cmake --build "$build_dir" -j"$(nproc)" --target "${tests[@]}"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# The trials judge no timings under a sanitizer.
export SEAL_SANITIZED=1
failed=0
for test in "${tests[@]}"; do
  binary=$(find "$build_dir/tests" -type f -name "$test" -perm -u+x | head -n 1)
  echo "== $test"
  "$binary" --gtest_brief=1 || failed=1
done
exit "$failed"
