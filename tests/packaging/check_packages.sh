#!/usr/bin/env bash
# Builds the three Debian packages from the build tree and checks them the way
# a clean machine would use them: unpacked (dpkg -x) into a scratch root, each
# file in one package only, the installed layout, every program and library
# finding its libraries, `sealdesk --version`, the menu entry, the units naming
# the installed program, and a C program built against the installed headers
# with pkg-config and with find_package(sealapi).
# usage: check_packages.sh BUILD_DIR SOURCE_DIR VERSION SCRATCH [PATH...]
# PATHs are further files the sealdesk package must hold (those of optional
# parts of the build: the windows, the manual pages).
# Exit 77 (skipped) where a tool it needs is not installed (scripts/deps.sh
# installs them: dpkg-dev, file, desktop-file-utils).
set -euo pipefail
build=$1 source=$2 version=$3 scratch=$4
shift 4

for tool in dpkg-deb dpkg-shlibdeps file desktop-file-validate; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed (scripts/deps.sh installs it)"; exit 77; }
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(realpath "$scratch")
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/debs" >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log"; exit 1; }

root=$scratch/root
usr=$root/usr
declare -A depends
for package in sealdesk libsealapi libsealapi-dev; do
  deb=$scratch/debs/${package}_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || { fail "no $deb"; ls "$scratch/debs"; exit 1; }
  dpkg -x "$deb" "$root"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' >"$scratch/$package.files"
  depends[$package]=$(dpkg-deb -f "$deb" Depends)
  echo "$package: Depends: ${depends[$package]}"
done

# dpkg refuses to install a package holding a file another package owns.
shared=$(sort "$scratch"/*.files | uniq -d)
[ -z "$shared" ] || fail "files in more than one package: $shared"

case ${depends[sealdesk]} in *"libsealapi (= $version)"*) ;; *) fail "sealdesk does not depend on libsealapi (= $version)" ;; esac
case ${depends[libsealapi-dev]} in *"libsealapi (= $version)"*) ;; *) fail "libsealapi-dev does not depend on libsealapi (= $version)" ;; esac
case ${depends[libsealapi]} in *libssl*) ;; *) fail "libsealapi does not depend on libcrypto's package" ;; esac
# The HTTP API serves through cpp-httplib's shared library; its JSON library is
# headers only, and nothing a program runs with needs a development package.
case ${depends[sealdesk]} in *libcpp-httplib*) ;; *) fail "sealdesk does not depend on cpp-httplib's library package (the HTTP API)" ;; esac
for package in sealdesk libsealapi; do
  case ${depends[$package]} in *-dev*) fail "$package depends on a development package: ${depends[$package]}" ;; esac
done

in_package() { grep -qx "./usr/$2" "$scratch/$1.files" || fail "$1 lacks usr/$2"; }
for path in bin/sealdesk bin/esdsim bin/gsissim bin/sealdemo \
    share/sealdesk/Df/sealdata.db share/sealdesk/Sealdesk_en.lng share/sealdesk/Sealdesk_gk.lng \
    share/sealdesk/sealapi_en.lng share/applications/sealdesk.desktop share/icons/hicolor/scalable/apps/sealdesk.svg \
    lib/systemd/user/sealdesk-headless.service lib/systemd/user/sealdesk-z.service lib/systemd/user/sealdesk-z.timer \
    share/doc/sealdesk/examples/sealdesk-alerts.yml \
    "$@"; do
  # An extra given as PACKAGE:PATH belongs to that package, else to sealdesk.
  case $path in
    *:*) in_package "${path%%:*}" "${path#*:}" ;;
    *) in_package sealdesk "$path" ;;
  esac
done
for library in sealapi cryptbridge codepager; do
  in_package libsealapi "lib/lib$library.so.$version"
  in_package libsealapi "lib/lib$library.so.${version%%.*}"
  in_package libsealapi-dev "lib/lib$library.so"
  in_package libsealapi-dev "include/$library/$library.h"
  in_package libsealapi-dev "lib/pkgconfig/$library.pc"
  soname=$(objdump -p "$usr/lib/lib$library.so" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "lib$library.so.${version%%.*}" ] || fail "lib$library.so has SONAME '$soname'"
done
for path in lib/cmake/sealapi/sealapiConfig.cmake lib/cmake/sealapi/sealapiConfigVersion.cmake \
    lib/cmake/sealapi/sealapiTargets.cmake; do
  in_package libsealapi-dev "$path"
done

# Every program and library finds every library it needs, ours from the root.
for file in "$usr"/bin/* "$usr"/lib/*.so.*.* "$usr"/lib/libsealapi-console.so; do
  [ -e "$file" ] || continue
  report=$(LD_LIBRARY_PATH=$usr/lib ldd "$file")
  if grep -q "not found" <<<"$report"; then
    fail "${file#"$root"}: $(grep "not found" <<<"$report" | tr -s ' \t' ' ')"
  fi
  ours=$(grep -E 'lib(sealapi|cryptbridge|codepager)\.so' <<<"$report" | awk '{print $3}' | grep -v "^$usr/lib/" || true)
  [ -z "$ours" ] || fail "${file#"$root"} loads $ours from outside the root"
done

bash "$source/tests/sealapi/check_exports.sh" "$usr/lib/libsealapi.so.$version" "$usr/include/sealapi/sealapi.h" ||
  fail "installed libsealapi exports differ from its installed header"

printed=$(LD_LIBRARY_PATH=$usr/lib "$usr/bin/sealdesk" --version)
[ "$printed" = "sealdesk $version" ] || fail "sealdesk --version printed '$printed'"

# The menu entry passes the validator, and starts a program and shows an icon
# that the packages install.
entry=$usr/share/applications/sealdesk.desktop
desktop-file-validate "$entry" || fail "desktop file"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$usr/bin/$exec_program" ] || fail "the menu entry starts '$exec_program', not in usr/bin"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the menu entry's icon '$icon' is not installed"

for unit in "$usr"/lib/systemd/user/*.service; do
  grep -q "ExecStart=/usr/bin/sealdesk " "$unit" || fail "${unit##*/} does not start /usr/bin/sealdesk"
done

# A C program over the installed headers. The .pc file's prefix follows the
# file, so pointing pkg-config at the root's folder is enough (no sysroot).
flags=$(PKG_CONFIG_PATH=$usr/lib/pkgconfig PKG_CONFIG_LIBDIR=$usr/lib/pkgconfig pkg-config --cflags --libs sealapi)
echo "pkg-config --cflags --libs sealapi: $flags"
for flag in $flags; do
  case $flag in
    -I*) [ "$(realpath "${flag#-I}/sealapi/sealapi.h")" = "$usr/include/sealapi/sealapi.h" ] || fail "$flag: not the root's headers" ;;
    -L*) [ "$(realpath "${flag#-L}/libsealapi.so")" = "$usr/lib/libsealapi.so.$version" ] || fail "$flag: not the root's library" ;;
  esac
done
case " $flags " in *" -lsealapi "*) ;; *) fail "pkg-config does not link -lsealapi" ;; esac
# shellcheck disable=SC2086 # the flags are words
cc -Wall -Wextra -o "$scratch/sealdemo" "$source/examples/sealdemo.c" $flags || fail "sealdemo does not compile"
if [ -f "$scratch/sealdemo" ] && LD_LIBRARY_PATH=$usr/lib ldd "$scratch/sealdemo" | grep -q "not found"; then
  fail "sealdemo built over the root misses a library"
fi

# A CMake project over the installed package, built and run.
if cmake -S "$source/tests/packaging/findpackage" -B "$scratch/findpackage" -DCMAKE_PREFIX_PATH="$usr" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DSEALAPI_VERSION="$version" >"$scratch/findpackage.log" 2>&1 &&
    cmake --build "$scratch/findpackage" >>"$scratch/findpackage.log" 2>&1; then
  (cd "$scratch" && "$scratch/findpackage/sealapiuser") || fail "the find_package(sealapi) program failed"
else
  cat "$scratch/findpackage.log"
  fail "find_package(sealapi) project does not build"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "packages checked:" "$scratch"/debs/*.deb
