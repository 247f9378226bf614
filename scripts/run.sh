#!/usr/bin/env bash
# The main job: installs the packages and builds (scripts/build.sh), starts
# the ESD simulator and the tax-server simulator on 127.0.0.1 (any free
# ports) with their state in a fresh temporary folder, sets up a station home
# there with the command line (the ESD with its key, the tax server's
# address, a text rule for the demo's invoices), shows the ESD's status, runs
# the headless station, hands it two invoices and a note without fiscal data
# with `sealdesk drop` (answers printed), asks every ESD for its state with a
# "?" command, closes the day with `sealdesk report z` (handed to the running
# station, which files and uploads it), lists the S reports, stops the
# station as a service manager would (SIGTERM) and lists the records it
# filed. Then the device
# library's own demo (examples/sealdemo.c) signs an invoice, prints an X
# report, closes the day and uploads its S file. Exits non-zero when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir=${SEAL_BUILD_DIR:-build}
serial=ER012345678

home=$(mktemp -d "${TMPDIR:-/tmp}/sealdemo-XXXXXX")
# The key the demo registers for its ESD; the tax server decrypts with it.
aes_key=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$home"
}
trap cleanup EXIT

source scripts/simulators.sh

start_simulator "$home" esdsim "$build_dir/tools/esdsim/esdsim" --serial "$serial" --listen 127.0.0.1:0 \
  --state "$home/esd.state"
esd_address=$address
printf '[Keys]\n%s=%s\n' "$serial" "$aes_key" >"$home/gsis-keys.ini"
start_simulator "$home" gsissim "$build_dir/tools/gsissim/gsissim" --listen 127.0.0.1:0 --keys "$home/gsis-keys.ini" \
  --state "$home/gsis.state"
gsis_address=$address
echo "esdsim listens on $esd_address (fiscal memory in $home/esd.state)"
echo "gsissim listens on $gsis_address"

sealdesk=("$build_dir/sealdesk/sealdesk" --home "$home/station")
echo
echo "== The station: its home set up from the command line"
echo "$aes_key" | "${sealdesk[@]}" esd add "$serial" --tcp "$esd_address" --key - --name "Demo till"
"${sealdesk[@]}" config set General GSISUrl "http://$gsis_address/"
# ICMP needs privileges a demo should not ask for: reach the ESD by its port.
"${sealdesk[@]}" config set Other ReachProbe tcp
# A new ESD: the tax server holds none of its days yet, so uploads start at Z 1.
"${sealdesk[@]}" srpt send-from "$serial" 1
"${sealdesk[@]}" esd list
"${sealdesk[@]}" status

# The station's rule for the demo's invoices: the E data follows "#E#".
sqlite3 "$home/station/Data/sealdata.db" "insert into TxtDocType(dtid, DocType, eType, eTypeCap, eStr, cpSrc,
  flgRaw, beforeLines, afterLines, printFontSize, imgSize, signPageSelection, cutPaperCmd)
  values (1, 'invoice', 1, 'Split string', '#E#', 'CP1253', 1, 1, 1, 9, 1, 'Last Page', '1D5601')"

echo
echo "== The station running headless: two invoices signed, one without fiscal data"
"${sealdesk[@]}" --headless >"$home/station.out" 2>&1 &
station_pid=$!
pids+=("$station_pid")
for _ in $(seq 100); do
  grep -q "Application Starting" "$home/station.out" 2>/dev/null && break
  sleep 0.1
done
invoice() {
  printf 'DEMO SHOP\r\nInvoice %s\r\nItem 10,00\r\n#E#123456789;987654321;;173;A;%s;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR' \
    "$1" "$1" >"$home/invoice$1.txt"
}
invoice 1
invoice 2
printf 'DEMO SHOP\r\nA note without fiscal data\r\n' >"$home/note.txt"
for file in invoice1.txt invoice2.txt note.txt; do
  echo "-- sealdesk drop $file"
  "${sealdesk[@]}" drop "$home/$file" | sed 's/^/    /' || true
done
answers=$home/station/PDFs/Answer
echo "-- a \"?\" command: every ESD answers with its state"
"${sealdesk[@]}" drop "$home/note.txt" --command '?' | sed 's/^/    /'
for _ in $(seq 100); do
  compgen -G "$answers/AnswerTest*_$serial.txt" >/dev/null && break
  sleep 0.1
done
for answer in "$answers"/AnswerTest*_"$serial".txt; do
  echo "    $(basename "$answer"):"
  tr -d '\r' <"$answer" | sed 's/^/      /'
  rm -f "$answer"
done
echo "-- sealdesk report z: the day closed by the running station, filed and sent"
"${sealdesk[@]}" report z | sed 's/^/    /'
echo "-- sealdesk srpt list"
"${sealdesk[@]}" srpt list | sed 's/^/    /'
kill -TERM "$station_pid"
wait "$station_pid"
echo "-- the station's log"
sed 's/^/    /' "$home/station.out"
echo "-- the records it filed"
(cd "$home/station/PDFs" && find ABC Unsigned Signed -type f | sort | sed 's/^/    /')

echo
echo "== The device library on its own (examples/sealdemo.c)"
status=0
"$build_dir/examples/sealdemo" 127.0.0.1 "${esd_address##*:}" "$serial" "$home" "http://$gsis_address/" || status=$?

echo "What the ESD printed:"
sed -n 's/^esdsim: printed: /    /p' "$home/esdsim.log"
echo "What the tax server received:"
sed 's/^/    /' "$home/gsissim.log"
exit "$status"
