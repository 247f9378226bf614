#!/usr/bin/env bash
# The hostile-input trial: the headless station against esdsim on 127.0.0.1.
# First one start for each setting or data file a station cannot work with:
# the Request or Answer folder under a plain file or 5,000 characters long,
# THDCOUNT 0, -1 and 1000, the database and the journal empty or not SQLite.
# Then the Request folder, with WAITING command files whose invoices never
# come already in it, then invoices that are links (to the station's own
# database and to /etc/passwd), a FIFO, a folder and a 100 MiB file, commands
# of 200, 225 and 250 characters with good invoices, and a command name with
# a control character. Checked:
#   starts    each start either refused within 10 s with exit 3 and one line
#             "sealdesk: ..." naming the folder, key or file (the folders, the
#             database, the journal), or ran, said so in its log, signed an
#             invoice and ended in order (THDCOUNT); an exit 0, a signal or a
#             start still pending after 10 s is a fault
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
# loose F, cpu C %, starts S of 11 (E exit 3, T ran and said so)" and exits 1
# on any fault.
#
#   tests/trials/hostile.sh BUILD_DIR [WAITING]
set -euo pipefail
build=$(cd "$1" && pwd)
waiting=${2:-5000}
serial=ER012345678
source "$(dirname "$0")/trialkit.sh"

start_esd "$serial"
prepare_home

# try_start NAME refused|runs TEXT: one start of the station on the home as
# it is now, checked as the header says; TEXT is what the refusal names or
# what the log says.
starts=0 starts_refused=0 starts_ran=0 signed=0
try_start() {
  local name=$1 expected=$2 text=$3 log=$work/start-$1.log status=0 id said=no answer
  starts=$((starts + 1))
  start_station "$log"
  if await_station_start "$log"; then
    signed=$((signed + 1))
    id=$(invoice_id $((900 + signed)))
    drop_invoice $((900 + signed)) fiscal
    for _ in $(seq 200); do [ -f "$answers/Answer$id.txt" ] && break; sleep 0.1; done
    answer=$(head -n 1 "$answers/Answer$id.txt" 2>/dev/null | tr -d '\r' || true)
    grep -qF -- "$text" "$log" && said=yes
    stop_station || status=$?
    if [ "$expected" = runs ] && [ "$said" = yes ] && [ "$answer" = 0 ] && [ "$status" -eq 0 ]; then
      starts_ran=$((starts_ran + 1))
    else
      echo "hostile: $name: the station ran (expected: $expected, '$text'); said so: $said, its invoice" \
        "answered '$answer', ended with $status" >&2
    fi
    return
  fi
  if kill -0 "$station_pid" 2>/dev/null; then
    echo "hostile: $name: neither started nor refused within 10 s" >&2
    kill -9 "$station_pid"
    wait "$station_pid" 2>/dev/null || true
    station_pid=
    return
  fi
  wait "$station_pid" 2>/dev/null || status=$?
  station_pid=
  if [ "$expected" = refused ] && [ "$status" -eq 3 ] && [ "$(grep -c '^sealdesk: ' "$log")" -eq 1 ] &&
    grep '^sealdesk: ' "$log" | grep -qF -- "$text"; then
    starts_refused=$((starts_refused + 1))
  else
    echo "hostile: $name: ended with $status (expected: $expected, '$text'): $(tail -n 1 "$log")" >&2
  fi
}

ini=$home/sealdesk.ini
database=$home/Data/sealdata.db
journal=$home/Data/journal.db
cp -p "$ini" "$work/ini.kept"
cp -p "$database" "$work/database.kept"
plain=$work/plain
echo "not a folder" >"$plain"
long=$work/$(head -c 5000 /dev/zero | tr '\0' r)/
for key in RequestFile AnswerFile; do
  "${sealdesk[@]}" config set Folder "$key" "$plain/$key/" >/dev/null
  try_start "$key-under-a-file" refused "folder $plain/$key/"
  "${sealdesk[@]}" config set Folder "$key" "$long" >/dev/null
  try_start "$key-of-5000-characters" refused "[Folder] $key"
  cp -p "$work/ini.kept" "$ini"
done
: >"$database"
try_start empty-database refused "database $database"
head -c 4096 /dev/zero | tr '\0' x >"$database"
try_start database-not-sqlite refused "database $database"
cp -p "$work/database.kept" "$database"
: >"$journal"
try_start empty-journal refused "journal $journal"
head -c 4096 /dev/zero | tr '\0' x >"$journal"
try_start journal-not-sqlite refused "journal $journal"
rm -f "$journal"
for count in 0 -1 1000; do
  "${sealdesk[@]}" config set General THDCOUNT "$count" >/dev/null
  try_start "THDCOUNT-$count" runs "THDCOUNT=$count is outside"
done
cp -p "$work/ini.kept" "$ini"
rm -f "$answers"/Answer*.txt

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
  "loose $loose, cpu $cpu %, starts $((starts_refused + starts_ran)) of $starts ($starts_refused exit 3," \
  "$starts_ran ran and said so)"
[ "$answered" -eq "${#expected[@]}" ] && [ "$refused" -eq 1 ] && [ "$leaked" -eq 0 ] && [ "$loose" -eq 0 ] &&
  [ $((starts_refused + starts_ran)) -eq "$starts" ] && { [ -n "${SEAL_SANITIZED:-}" ] || [ "$cpu" -le 5 ]; }
