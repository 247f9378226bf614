#!/usr/bin/env bash
# Crash trials of the invoice road: the headless station against esdsim on
# 127.0.0.1, one invoice dropped per trial (every fifth one without fiscal
# data, so that it is answered unsigned), the station killed with SIGKILL at a
# random moment and started again. The business program never reads an
# answer away, so a second answer for one command could never be written: its
# command would stay in the Request folder. At the end the station runs until
# the Request folder is empty, and what the business program got is checked
# against the ESD's own list of what it signed:
#   lost         an invoice without its answer ("0" and the ESD's signature, or
#                "1" for one without fiscal data), or a command never finished
#   signed twice a document (its record number) the ESD signed more than once
#   unfiled      a signature of the ESD without its A, B and E files
# Prints one line "trials N, documents D, unsigned U, lost L, signed twice T,
# unfiled F" and exits 1 when lost, signed twice or unfiled is not 0.
#
#   tests/trials/crashtrials.sh BUILD_DIR [TRIALS]
set -euo pipefail
build=$(cd "$1" && pwd)
trials=${2:-200}
serial=ER012345678
source "$(dirname "$0")/trialkit.sh"

start_esd "$serial"
prepare_home

for trial in $(seq "$trials"); do
  drop_mixed "$trial"
  start_station
  # The station registers its ESD for about a second, then signs: a kill in
  # the first 2.5 s lands anywhere from start-up to filing and answering.
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", r % 2500 / 1000 }')"
  kill -9 "$station_pid" 2>/dev/null || true
  wait "$station_pid" 2>/dev/null || true
  station_pid=
  if [ $((trial % 20)) -eq 0 ]; then
    echo "  $trial of $trials trials" >&2
  fi
done

# The last start: everything left is settled and signed.
start_station
await_request_empty 60 || true
sleep 0.5
stop_station || true

lost=0
unsigned=0
for trial in $(seq "$trials"); do
  id=$(invoice_id "$trial")
  expected=0
  if unsigned_invoice "$trial"; then
    expected=1
    unsigned=$((unsigned + 1))
  fi
  if [ "$(head -n 1 "$answers/Answer$id.txt" 2>/dev/null | tr -d '\r')" != "$expected" ] ||
    [ -e "$request/Command$id.txt" ]; then
    lost=$((lost + 1))
  fi
done

list_signed "$serial" >"$work/signed.txt"
signed_numbers <"$work/signed.txt" >"$work/numbers.txt"
twice=$(awk '{ count[$1]++ } END { n = 0; for (r in count) if (count[r] > 1) n++; print n }' "$work/numbers.txt")
distinct=$(awk '{ print $1 }' "$work/numbers.txt" | sort -u | wc -l)
lost=$((lost > trials - unsigned - distinct ? lost : trials - unsigned - distinct))

read -r _ unfiled _ < <(match_records "$serial" <"$work/signed.txt")

echo "trials $trials, documents $(wc -l <"$work/signed.txt"), unsigned $unsigned, lost $lost, signed twice $twice," \
  "unfiled $unfiled"
[ "$lost" -eq 0 ] && [ "$twice" -eq 0 ] && [ "$unfiled" -eq 0 ]
