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
  libcpp-httplib-dev nlohmann-json3-dev
  qt6-base-dev libpoppler-qt6-dev libqpdf-dev fonts-dejavu-core
  xvfb trayer
  help2man
  dpkg-dev file desktop-file-utils
)

# The Windows cross build (scripts/windows.sh) alone needs these: MinGW-w64 on
# the posix thread model (the win32 model has no std::thread or std::mutex)
# and 64-bit Wine. wine32 is only recommended by wine and must stay out: it
# upgrades much of the base system and breaks 64-bit Wine with it.
windows_packages=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 wine
)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0

  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_windows_packages() {
  install_missing "${windows_packages[@]}"
}

case "${1:-}" in
  "") install_missing "${packages[@]}" ;;
  --windows) install_windows_packages ;;
  *) echo "usage: $0 [--windows]" >&2; exit 2 ;;
esac
