#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir "${SEAL_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
