#!/usr/bin/env bash
# The device libraries for Windows: installs MinGW-w64 and 64-bit Wine (once),
# builds codepager.dll and cryptbridge.dll for x64 into build-win64/ and for
# x86 into build-win32/, checks that each DLL exports exactly the names of its
# export list and imports Windows system DLLs only, and runs the Windows test
# programs of the x64 build under Wine, among them dllexports_test, which
# loads each DLL and looks up every name of its list as a caller does. This
# machine runs no 32-bit code, so the x86 build is checked but not run
# (docs/windows.md says how to run it on Windows). Every build step takes the
# shared build lock.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
lock=/tmp/sealdesk-build.lock
started=$SECONDS

bash scripts/deps.sh --windows

# Debian 12 keeps the 64-bit loader in Wine's library folder, not on PATH.
wine_loader=/usr/lib/wine/wine64
wine_server=/usr/lib/wine/wineserver64

# The libraries a caller's Windows has in its system folder; anything else in
# an import table would have to ship beside our DLLs.
system_dlls='^(kernel32|msvcrt|bcrypt|crypt32|advapi32|user32|ws2_32|iphlpapi|winhttp|setupapi|hid|shell32|ole32)\.dll$'

configure() {
  local dir=$1 toolchain=$2
  shift 2
  [ -f "$dir/CMakeCache.txt" ] && return 0
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain" "$@" >/dev/null
}

# Exactly the listed names leave the DLL, undecorated, and every DLL it loads
# is the system's.
check_dll() {
  local objdump=$1 dll=$2 list=$3
  local want got imports
  want=$(grep -v '^#' "$list" | awk '{print $1}' | sort)
  got=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[/ {print $NF}' | sort)
  if [ "$want" != "$got" ]; then
    echo "$dll: exports differ from $list" >&2
    diff <(echo "$want") <(echo "$got") >&2 || true
    return 1
  fi
  imports=$("$objdump" -p "$dll" | awk '/DLL Name:/ {print tolower($3)}')
  if grep -Ev "$system_dlls" <<<"$imports"; then
    echo "$dll: imports a DLL that is no part of Windows" >&2
    return 1
  fi
  echo "$(basename "$dll"): $(wc -l <<<"$got") exports; imports $(tr '\n' ' ' <<<"$imports")"
}

# The Linux build makes the cryptbridge reference material both systems' tests read.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
flock "$lock" cmake --build build -j2 --target cryptbridge_make_vectors
vectors=$root/build-win64/cryptbridge-vectors
rm -rf "$vectors"
build/tests/cryptbridge/cryptbridge_make_vectors "$vectors"

configure build-win64 mingw-x64.cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_loader" \
  -DSEAL_CRYPTBRIDGE_VECTORS="Z:$vectors"
configure build-win32 mingw-x86.cmake -DSEAL_BUILD_TESTS=OFF
flock "$lock" cmake --build build-win64 -j2
flock "$lock" cmake --build build-win32 -j2

for arch in win64:x86_64 win32:i686; do
  dir=build-${arch%%:*}
  objdump=${arch##*:}-w64-mingw32-objdump
  check_dll "$objdump" "$dir/bin/codepager.dll" codepager/codepager.exports
  check_dll "$objdump" "$dir/bin/cryptbridge.dll" cryptbridge/cryptbridge.exports
done

# A prefix of our own, made once; one server for the whole run, so that each
# program starts in well under a second.
export WINEPREFIX=$root/build-win64/wineprefix WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
"$wine_server" -p
trap '"$wine_server" -k 2>/dev/null || true' EXIT
# Booting here starts Wine's service processes away from ctest's output:
# started by the first test program they would keep its pipes open, and
# ctest would wait for them as long as the server lives.
"$wine_loader" wineboot --init >/dev/null 2>&1
log=build-win64/wine-tests.log
if ! ctest --test-dir build-win64 --output-on-failure -V >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
grep -E '^[0-9]+: (\[(==========|  PASSED  |  SKIPPED )\]|.*names resolve$)' "$log"

echo "windows.sh: $((SECONDS - started)) s"
