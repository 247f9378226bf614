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
key=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F
work=$(mktemp -d "${TMPDIR:-/tmp}/sealtrials-XXXXXX")
home=$work/home
sealdesk=("$build/sealdesk/sealdesk" --home "$home")
station_pid=
esd_pid=
cleanup() {
  [ -n "$station_pid" ] && kill -9 "$station_pid" 2>/dev/null || true
  [ -n "$esd_pid" ] && kill "$esd_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/esdsim/esdsim" --serial "$serial" --listen 127.0.0.1:0 --state "$work/esd.state" --quiet \
  >"$work/esd.out" 2>/dev/null &
esd_pid=$!
for _ in $(seq 100); do grep -q . "$work/esd.out" 2>/dev/null && break; sleep 0.05; done
esd_address=$(head -n 1 "$work/esd.out")

echo "$key" | "${sealdesk[@]}" esd add "$serial" --tcp "$esd_address" --key - >/dev/null
"${sealdesk[@]}" config set Other ReachProbe tcp >/dev/null
sqlite3 "$home/Data/sealdata.db" "insert into TxtDocType(dtid, DocType, eType, eTypeCap, eStr, cpSrc, flgRaw,
  beforeLines, afterLines, printFontSize, imgSize, signPageSelection, cutPaperCmd)
  values (1, 'invoice', 1, 'Split string', '#E#', 'CP1253', 1, 1, 1, 9, 1, 'Last Page', '1D5601')"
request=$home/PDFs/Request
answers=$home/PDFs/Answer
mkdir -p "$request" "$answers"

# Invoice first, command last, each renamed into place as a business program should.
unsigned_trial() { [ $(($1 % 5)) -eq 0 ]; }
drop() {
  local n=$1 id
  id=$(printf '%06d' "$n")
  if unsigned_trial "$n"; then
    printf 'INVOICE %s\r\nItem 10,00\r\nno fiscal data\r\n' "$n" >"$request/.Invoice$id.txt"
  else
    printf 'INVOICE %s\r\nItem 10,00\r\n#E#123456789;987654321;;173;A;%s;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR' \
      "$n" "$n" >"$request/.Invoice$id.txt"
  fi
  mv "$request/.Invoice$id.txt" "$request/Invoice$id.txt"
  printf 'I\r\n' >"$request/.Command$id.txt"
  mv "$request/.Command$id.txt" "$request/Command$id.txt"
}

start_station() {
  "${sealdesk[@]}" --headless >>"$work/station.log" 2>&1 &
  station_pid=$!
}

for trial in $(seq "$trials"); do
  drop "$trial"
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
for _ in $(seq 600); do
  if [ -z "$(ls -A "$request")" ]; then break; fi
  sleep 0.1
done
sleep 0.5
kill -TERM "$station_pid"
wait "$station_pid" 2>/dev/null || true
station_pid=

lost=0
unsigned=0
for trial in $(seq "$trials"); do
  id=$(printf '%06d' "$trial")
  expected=0
  if unsigned_trial "$trial"; then
    expected=1
    unsigned=$((unsigned + 1))
  fi
  if [ "$(head -n 1 "$answers/Answer$id.txt" 2>/dev/null | tr -d '\r')" != "$expected" ] ||
    [ -e "$request/Command$id.txt" ]; then
    lost=$((lost + 1))
  fi
done

"$build/tools/esdsim/esdsim" --serial "$serial" --state "$work/esd.state" --list-signed >"$work/signed.txt"
# Field 11 of an E line (counting from 1) is the record number.
twice=$(awk '{ split($4, f, ";"); count[f[11]]++ } END { n = 0; for (r in count) if (count[r] > 1) n++; print n }' \
  "$work/signed.txt")
signed_numbers=$(awk '{ split($4, f, ";"); print f[11] }' "$work/signed.txt" | sort -u | wc -l)
lost=$((lost > trials - unsigned - signed_numbers ? lost : trials - unsigned - signed_numbers))

unfiled=0
while read -r z daily total eline; do
  base=$(ls "$home/PDFs/ABC/$serial/$z/" 2>/dev/null | grep -E "^$serial[0-9]{6}$z${daily}_b\.txt$" | head -n 1 || true)
  stem=${base%_b.txt}
  for suffix in _a.txt _b.txt _e.txt; do
    if [ -z "$base" ] || [ ! -s "$home/PDFs/ABC/$serial/$z/$stem$suffix" ]; then
      unfiled=$((unfiled + 1))
      break
    fi
  done
done <"$work/signed.txt"

echo "trials $trials, documents $(wc -l <"$work/signed.txt"), unsigned $unsigned, lost $lost, signed twice $twice," \
  "unfiled $unfiled"
[ "$lost" -eq 0 ] && [ "$twice" -eq 0 ] && [ "$unfiled" -eq 0 ]
