#!/usr/bin/env bash
# Builds the Debian packages sealdesk, libsealapi and libsealapi-dev into
# build/packages/ (or $SEAL_BUILD_DIR/packages/). Install them with
#   sudo apt install ./build/packages/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh "$@"
build_dir=$(realpath "${SEAL_BUILD_DIR:-build}")
rm -f "$build_dir"/packages/*.deb
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$build_dir/packages"
ls -l "$build_dir"/packages/*.deb
