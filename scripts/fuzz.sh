#!/usr/bin/env bash
# Builds every libFuzzer target with clang into build-fuzz/ (or $SEAL_FUZZ_BUILD_DIR)
# and runs each for $SEAL_FUZZ_SECONDS seconds (30 unless set) from its seed folder
# in the tree. What a run finds new goes to build-fuzz/corpus/<target>, so the
# seeds stay as they are and a later run starts from both; an input that crashes
# a target is kept in build-fuzz/crashes/ and fails the run. Extra arguments go
# to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SEAL_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${SEAL_FUZZ_SECONDS:-30}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSEAL_BUILD_FUZZ=ON -DSEAL_BUILD_GUI=OFF -DSEAL_BUILD_BENCH=OFF "$@"
time cmake --build "$build_dir" -j"$(nproc)" --target fuzz

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build_dir/crashes"
while IFS=$'\t' read -r program seeds; do
  name=$(basename "$program")
  mkdir -p "$build_dir/corpus/$name"
  echo "== $name: ${seconds} s from $seeds"
  "$program" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$build_dir/crashes/$name-" "$build_dir/corpus/$name" "$seeds" < /dev/null
done < "$build_dir/fuzz-targets.txt"
