#!/usr/bin/env bash
# The hostile-input trial of the Request folder: the headless station against
# esdsim on 127.0.0.1, with WAITING command files whose invoices never come
# already in the folder, then invoices that are links (to the station's own
# database and to /etc/passwd), a FIFO, a folder and a 100 MiB file, commands
# of 200, 225 and 250 characters with good invoices, and a command name with
# a control character. Checked:
#   answered  each command with an invoice answered once: "1" for the five
#             that cannot be used, "0" for the long names; its files gone
#   refused   the name with a control character logged once as refused,
#             listed by queue --json, left where it is
#   leaked    files under PDFs (the Request folder aside) holding the
#             database's or /etc/passwd's bytes
#   loose     files under PDFs (the Request folder aside) readable by others
#             than the owner
#   cpu       the station's CPU share over 10 s with the waiting files there,
#             once everything else is answered (a figure; above 5 % is a fault,
#             not judged when SEAL_SANITIZED is set: a sanitizer's checks
#             cost CPU of their own)
# Prints one line "hostile N waiting, answered A of 8, refused R, leaked L,
# loose F, cpu C %" and exits 1 on any fault.
#
#   tests/trials/hostile.sh BUILD_DIR [WAITING]
set -euo pipefail
build=$(cd "$1" && pwd)
waiting=${2:-5000}
serial=ER012345678
source "$(dirname "$0")/trialkit.sh"

start_esd "$serial"
prepare_home
for n in $(seq -w 1 "$waiting"); do printf 'I\r\n' >"$request/CommandW$n.txt"; done
start_station
await_station_start || echo "hostile: the station did not start" >&2

# command ID: the command "I" of ID, renamed into place after its invoice.
command() {
  printf 'I\r\n' >"$request/.Command$1"
  mv "$request/.Command$1" "$request/Command$1"
}
# The expected first answer line per ID.
declare -A expected
ln -s "$home/Data/sealdata.db" "$request/InvoiceL1.txt" && expected[L1.txt]=1
ln -s /etc/passwd "$request/InvoiceL2.txt" && expected[L2.txt]=1
mkfifo "$request/InvoiceF1.txt" && expected[F1.txt]=1
mkdir "$request/InvoiceD1.txt" && expected[D1.txt]=1
truncate -s 100M "$request/InvoiceH1.txt" && expected[H1.txt]=1
number=0
for length in 200 225 250; do
  number=$((number + 1))
  # "Command" + id + ".txt" is LENGTH characters.
  id=$(printf "N%d%0$((length - 13))d" "$number" 0).txt
  write_invoice "$request/.Invoice$id" "$number" fiscal
  mv "$request/.Invoice$id" "$request/Invoice$id"
  expected[$id]=0
done
for id in "${!expected[@]}"; do command "$id"; done
odd=$'Command\x01odd.txt'
printf 'I\r\n' >"$request/$odd"

deadline=$((SECONDS + 60))
answered=0
for id in "${!expected[@]}"; do
  while [ ! -f "$answers/Answer$id" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
  line=$(head -n 1 "$answers/Answer$id" 2>/dev/null | tr -d '\r' || true)
  if [ "$line" = "${expected[$id]}" ] && [ ! -e "$request/Command$id" ]; then
    answered=$((answered + 1))
  else
    echo "hostile: Command$id answered '${line}', expected '${expected[$id]}'" >&2
  fi
done

refused=$(grep -c "odd.txt is refused" "$work/station.log" || true)
"${sealdesk[@]}" queue --json | grep -q 'Command\\u0001odd.txt' || refused=0
[ -e "$request/$odd" ] || refused=0

leaked=$(grep -rlF -e "SQLite format 3" -e "root:x:" "$home/PDFs" --exclude-dir=Request | wc -l || true)
loose=$(find "$home/PDFs" -path "$request" -prune -o -type f -perm /077 -print | wc -l)

ticks() { awk '{ print $14 + $15 }' "/proc/$station_pid/stat"; }
before=$(ticks)
sleep 10
cpu=$(( ($(ticks) - before) * 100 / $(getconf CLK_TCK) / 10 ))
stop_station || echo "hostile: the station did not end in order" >&2

echo "hostile $waiting waiting, answered $answered of ${#expected[@]}, refused $refused, leaked $leaked," \
  "loose $loose, cpu $cpu %"
[ "$answered" -eq "${#expected[@]}" ] && [ "$refused" -eq 1 ] && [ "$leaked" -eq 0 ] && [ "$loose" -eq 0 ] &&
  { [ -n "${SEAL_SANITIZED:-}" ] || [ "$cpu" -le 5 ]; }
