#!/bin/sh
# Checks the systemd user units with systemd-analyze: every directive known and
# well formed, the timer's calendar valid, the ExecStart program there.
# usage: verify_units.sh UNIT_FOLDER SEALDESK_PROGRAM SCRATCH_FOLDER
# Exit 77 (skipped) where systemd-analyze is not installed.
set -eu
units=$1 program=$2 scratch=$3

command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is not installed"; exit 77; }

rm -rf "$scratch"
mkdir -p "$scratch/units" "$scratch/runtime"
chmod 700 "$scratch/runtime"
# The units name the installed program; here the one just built stands in.
for unit in "$units"/*.service "$units"/*.timer; do
  sed "s|/usr/bin/sealdesk|$program|g" "$unit" > "$scratch/units/${unit##*/}"
done

# systemd-analyze only warns about a value it cannot parse: any word from it
# is a fault. A user manager needs a runtime folder, which a build machine may lack.
cd "$scratch/units"
report=$(XDG_RUNTIME_DIR="$scratch/runtime" systemd-analyze --user verify --man=no ./*.service ./*.timer 2>&1) || {
  echo "$report"; exit 1; }
if [ -n "$report" ]; then
  echo "$report"
  exit 1
fi
echo "units verified: $(ls | tr '\n' ' ')"
