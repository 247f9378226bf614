#!/usr/bin/env bash
# The library needs no Qt library, directly or through what it needs: its
# windows come from a plugin loaded at run time.
set -euo pipefail
library=$1
needed=$(readelf -d "$library" | awk '/NEEDED/ {print $NF}')
echo "NEEDED: $needed"
if printf '%s\n' "$needed" | grep -qi 'qt'; then
  echo "libsealapi names a Qt library" >&2
  exit 1
fi
if ldd "$library" | grep -qi 'libqt'; then
  ldd "$library" >&2
  echo "libsealapi pulls in a Qt library" >&2
  exit 1
fi
