#!/usr/bin/env bash
# The full-disk trial of the invoice road: the headless station against esdsim
# on 127.0.0.1, its record folder (PDFs/ABC) on a small tmpfs, mounted in a
# user and mount namespace of its own. A third of the invoices is signed and
# filed; then the record folder is filled up to a few pages and another third
# comes in, so the disk fills in the middle of the filing; then the space is
# freed and the last third comes. Every invoice carries fiscal data and makes
# a record of a few KiB. Checked:
#   false "0"  an answer "0" (signed) whose A, B and E files are not all in the
#              record folder, readable, the E file ending with the answer's
#              signature: looked at while the disk is full and at the end
#   damaged    a record filed before the disk filled that is not byte for byte
#              what it was
#   crashed    the station not running while the disk is full, or not ending
#              in order
#   answered   commands answered "0" at the end, the ESD's documents filed
#              one for one (each signed once)
#   held       commands waiting while the disk is full (none: it never filled)
# Prints one line "full disk N invoices, held while full H, answered A, false
# \"0\" answers F, damaged records D, station crashed no|yes" and exits 1 on
# any fault; exits 77 (skipped) with a line saying why when no tmpfs can be
# mounted.
#
#   tests/trials/fulldisk.sh BUILD_DIR [INVOICES]
set -euo pipefail
if [ -z "${SEAL_TRIAL_NAMESPACE:-}" ]; then
  # Mounting needs a mount namespace, which an unprivileged user gets inside
  # a user namespace of its own.
  if unshare --user --map-root-user --mount true 2>/dev/null; then
    SEAL_TRIAL_NAMESPACE=1 exec unshare --user --map-root-user --mount "$0" "$@"
  fi
  echo "full disk: skipped, no user and mount namespace here to mount a small tmpfs in"
  exit 77
fi
build=$(cd "$1" && pwd)
invoices=${2:-90}
serial=ER012345678
# Item lines per invoice: a body of about 3 KiB, so each document takes a few pages.
invoice_lines=45
source "$(dirname "$0")/trialkit.sh"

start_esd "$serial"
prepare_home
records=$home/PDFs/ABC
third=$((invoices / 3))
mkdir -p "$records"
# Room for every document's records (three pages each) and half a MiB more:
# only the filler makes it full.
if ! mount -t tmpfs -o "size=$((invoices * 12 + 512))k" sealtrial "$records" 2>"$work/mount.txt"; then
  echo "full disk: skipped, a tmpfs cannot be mounted: $(cat "$work/mount.txt")"
  exit 77
fi
# Unmounted before the work folder goes; the namespace ends with the trial anyway.
trap 'umount "$records" 2>/dev/null || true; trial_cleanup' EXIT

drop_range() { for n in $(seq "$1" "$2"); do drop_invoice "$n" fiscal "$invoice_lines"; done; }
# Waits until the number of answers has not changed for three seconds (at most SECONDS).
await_answers_settled() {
  local deadline=$((SECONDS + $1)) last=-1 count stable=0
  while [ "$SECONDS" -lt "$deadline" ] && [ "$stable" -lt 6 ]; do
    count=$(answer_count)
    if [ "$count" -eq "$last" ]; then stable=$((stable + 1)); else stable=0; fi
    last=$count
    sleep 0.5
  done
}
# The answers "0" whose A, B and E files are not all there, readable, the E
# file ending with the answer's signature (line 3); its record name is made
# of the serial, the date (line 6), the Z (line 8) and the daily number (line 4).
count_false_zeros() {
  local false_zeros=0 answer stem folder
  local -a line
  for answer in "$answers"/Answer*.txt; do
    [ -e "$answer" ] || continue
    mapfile -t line < <(tr -d '\r' <"$answer")
    [ "${line[0]}" = 0 ] || continue
    folder=$records/$serial/${line[7]}
    stem=$folder/$serial${line[5]:0:6}${line[7]}${line[3]}
    if ! [ -s "${stem}_a.txt" ] || ! [ -s "${stem}_b.txt" ] || ! [ -s "${stem}_e.txt" ] ||
      [ "$(tr -d '\r\n' <"${stem}_e.txt" | awk -F';' '{ print $NF }')" != "${line[2]}" ]; then
      false_zeros=$((false_zeros + 1))
    fi
  done
  echo "$false_zeros"
}
crashed=no
running() { kill -0 "$station_pid" 2>/dev/null || crashed=yes; }

start_station
await_station_start
drop_range 1 "$third"
await_request_empty 60 || echo "full disk: the first third was not answered in time" >&2
(cd "$records" && find . -type f -exec sha256sum {} + | sort -k 2) >"$work/filed-before.txt"

# Full up to a few pages: the next documents fill it in the middle of their records.
dd if=/dev/zero of="$records/filler" bs=4096 2>/dev/null || true
truncate -s "-$((8 * 4096))" "$records/filler"
drop_range $((third + 1)) $((2 * third))
await_answers_settled 30
running
false_while_full=$(count_false_zeros)
# Commands the full disk holds back: none would mean the disk never filled.
held=$(find "$request" -maxdepth 1 -name 'Command*' | wc -l)

rm "$records/filler"
drop_range $((2 * third + 1)) "$invoices"
await_request_empty 120 || echo "full disk: commands left after the space was freed" >&2
running
stop_station || crashed=yes

false_zeros=$(count_false_zeros)
false_zeros=$((false_zeros > false_while_full ? false_zeros : false_while_full))
damaged=$( (cd "$records" && sha256sum --check --quiet "$work/filed-before.txt" 2>/dev/null || true) | wc -l)
list_signed "$serial" >"$work/signed.txt"
read -r matched unfiled extra < <(match_records "$serial" <"$work/signed.txt")
documents=$(wc -l <"$work/signed.txt")
answered=$(for answer in "$answers"/Answer*.txt; do head -n 1 "$answer"; done | tr -d '\r' | grep -cx 0 || true)

echo "full disk $invoices invoices, held while full $held, answered $answered, false \"0\" answers $false_zeros," \
  "damaged records $damaged, station crashed $crashed"
[ "$held" -gt 0 ] && [ "$false_zeros" -eq 0 ] && [ "$damaged" -eq 0 ] && [ "$crashed" = no ] && [ "$answered" -eq "$invoices" ] &&
  [ "$documents" -eq "$invoices" ] && [ "$matched" -eq "$invoices" ] && [ "$unfiled" -eq 0 ] && [ "$extra" -eq 0 ]
