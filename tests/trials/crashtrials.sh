#!/usr/bin/env bash
# Crash trials of the invoice road and of the "X" and "Z" commands: the
# headless station against esdsim on 127.0.0.1, one invoice dropped per trial
# (every fifth one without fiscal data, so that it is answered unsigned), an
# "X" command beside it in every seventh trial and a "Z" command in every
# eleventh (from the fifth on, so that the short form has one), the station
# killed with SIGKILL at a random moment and started again. The business
# program never reads an invoice's answer away, so a second answer for one
# invoice could never be written: its command would stay in the Request
# folder. The answers of "X" and "Z" come under one name per ESD, so it reads
# those away whenever the station is down (and while the last run ends), and
# keeps count. At the end the station runs until the Request folder is empty,
# and what the business program got is checked against the ESD's own list of
# what it signed and of the days it closed:
#   lost          an invoice without its answer ("0" and the ESD's signature,
#                 or "1" for one without fiscal data), a command never
#                 finished, or an "X" command without exactly one answer "0"
#   signed twice  a document (its record number) the ESD signed more than once
#   unfiled       a signature of the ESD without its A, B and E files
#   held          entries left in the signing journal
#   Z commands lost  a "Z" command without its answer "0 ...", or a day the
#                 ESD closed without its C, D and S files
#   Z issued twice   days the ESD closed, or "Z" answers, beyond the "Z"
#                 commands given
# Prints one line "trials N, documents D, lost L, signed twice T, unfiled F,
# held H, Z commands lost ZL, Z issued twice ZT" and exits 1 unless every
# count but N and D is 0.
#
#   tests/trials/crashtrials.sh BUILD_DIR [TRIALS]
set -euo pipefail
build=$(cd "$1" && pwd)
trials=${2:-200}
serial=ER012345678
source "$(dirname "$0")/trialkit.sh"

x_trial() { [ $(($1 % 7)) -eq 0 ]; }
z_trial() { [ $(($1 % 11)) -eq 5 ]; }

# drop_command NAME VERB: a command file of its own into the Request folder.
drop_command() {
  printf '%s\r\n' "$2" >"$request/.$1"
  mv "$request/.$1" "$request/$1"
}

# The "X" and "Z" answers read away, each kept in $work/got as KIND.N.
mkdir -p "$work/got"
got=0
collect_answers() {
  local file kind
  for file in "$answers"/AnswerX_*.txt "$answers"/AnswerZ_*.txt; do
    [ -e "$file" ] || continue
    kind=$(basename "$file" | cut -c7)
    got=$((got + 1))
    mv "$file" "$work/got/$kind.$got"
  done
}

# await_finished SECONDS: as await_request_empty, reading "X" and "Z" answers
# away meanwhile.
await_finished() {
  local tenths=$(($1 * 10))
  for _ in $(seq "$tenths"); do
    collect_answers
    [ -z "$(ls -A "$request")" ] && return 0
    sleep 0.1
  done
  return 1
}

start_esd "$serial"
prepare_home

x_given=0
z_given=0
for trial in $(seq "$trials"); do
  drop_mixed "$trial"
  id=$(invoice_id "$trial")
  if x_trial "$trial"; then
    drop_command "Command${id}X.txt" X
    x_given=$((x_given + 1))
  fi
  if z_trial "$trial"; then
    drop_command "Command${id}Z.txt" Z
    z_given=$((z_given + 1))
  fi
  start_station
  # The station registers its ESD for about a second, then signs: a kill in
  # the first 2.5 s lands anywhere from start-up to filing and answering.
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", r % 2500 / 1000 }')"
  kill -9 "$station_pid" 2>/dev/null || true
  wait "$station_pid" 2>/dev/null || true
  station_pid=
  collect_answers
  if [ $((trial % 20)) -eq 0 ]; then
    echo "  $trial of $trials trials" >&2
  fi
done

# The last start: everything left is settled and signed.
start_station
await_finished 60 || true
sleep 0.5
stop_station || true
collect_answers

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
# Commands of X and Z left unfinished, and X commands without exactly one answer "0".
left=$(find "$request" -maxdepth 1 -name 'Command*[XZ].txt' | wc -l)
x_answers=$(find "$work/got" -name 'X.*' | wc -l)
x_ok=$(for f in "$work"/got/X.*; do [ -e "$f" ] && head -n 1 "$f"; done | tr -d '\r' | grep -cx 0 || true)
lost=$((lost + left + (x_given > x_ok ? x_given - x_ok : 0) + (x_answers > x_given ? x_answers - x_given : 0)))

list_signed "$serial" >"$work/signed.txt"
signed_numbers <"$work/signed.txt" >"$work/numbers.txt"
twice=$(awk '{ count[$1]++ } END { n = 0; for (r in count) if (count[r] > 1) n++; print n }' "$work/numbers.txt")
distinct=$(awk '{ print $1 }' "$work/numbers.txt" | sort -u | wc -l)
lost=$((lost > trials - unsigned - distinct ? lost : trials - unsigned - distinct))

read -r _ unfiled _ < <(match_records "$serial" <"$work/signed.txt")
held=$(sqlite3 "$home/Data/journal.db" "select count(*) from Journal")

# The days the ESD closed, those with their C, D and S files, and the Z answers.
z_issued=$(grep -c '^z ' "$work/$serial.state" || true)
z_filed=0
for ((z = 1; z <= z_issued; z++)); do
  folder=$home/PDFs/ABC/$serial/$(printf '%04d' "$z")
  if [ -n "$(find "$folder" -name '*_c.txt' 2>/dev/null)" ] && [ -n "$(find "$folder" -name '*_d.txt' 2>/dev/null)" ] &&
    [ -n "$(find "$folder" -name '*_s.txt' 2>/dev/null)" ]; then
    z_filed=$((z_filed + 1))
  fi
done
z_answers=$(find "$work/got" -name 'Z.*' | wc -l)
z_ok=$(for f in "$work"/got/Z.*; do [ -e "$f" ] && head -n 1 "$f"; done | tr -d '\r' | grep -c '^0 ' || true)
z_lost=$(((z_given > z_ok ? z_given - z_ok : 0) + z_issued - z_filed))
z_twice=$(((z_issued > z_given ? z_issued - z_given : 0) + (z_answers > z_given ? z_answers - z_given : 0)))

echo "trials $trials, documents $(wc -l <"$work/signed.txt"), lost $lost, signed twice $twice, unfiled $unfiled," \
  "held $held, Z commands lost $z_lost, Z issued twice $z_twice"
[ "$lost" -eq 0 ] && [ "$twice" -eq 0 ] && [ "$unfiled" -eq 0 ] && [ "$held" -eq 0 ] && [ "$z_lost" -eq 0 ] &&
  [ "$z_twice" -eq 0 ]
