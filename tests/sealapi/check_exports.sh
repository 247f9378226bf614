#!/usr/bin/env bash
# The library exports exactly the names its header declares, nothing more.
set -euo pipefail
library=$1
header=$2
expected=$(grep -oE 'SEALAPI_CALL [A-Za-z0-9_]+\(' "$header" | sed -E 's/SEALAPI_CALL ([A-Za-z0-9_]+)\(/\1/' | sort)
actual=$(nm -D --defined-only "$library" | awk '$2 == "T" || $2 == "W" || $2 == "D" || $2 == "B" || $2 == "V" {print $3}' | sort)
count=$(printf '%s\n' "$expected" | wc -l)
if [ "$expected" != "$actual" ]; then
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
  echo "exports differ from the header" >&2
  exit 1
fi
echo "$count exports, as declared"
[ "$count" -eq 47 ]
