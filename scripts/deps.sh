#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the GUI need.
# Idempotent: packages already present are left alone, so a second run is quick.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev openssl
  libsqlite3-dev libsqlitecpp-dev sqlite3
  libsimpleini-dev
  libcurl4-openssl-dev
  libhidapi-dev
  libxlsxwriter-dev unzip poppler-utils
  libcpp-httplib-dev
  qt6-base-dev libpoppler-qt6-dev libqpdf-dev fonts-dejavu-core
  xvfb trayer
  help2man
  dpkg-dev file desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
