#!/usr/bin/env bash
# The burst trial of the invoice road: the headless station with two ESDs
# (esdsim on 127.0.0.1) that misbehave, one answering its first 40 commands
# busy and the other dropping the connection on its first 15 commands (fewer
# in a burst under 400), both holding every reply back a few milliseconds; in
# the middle of the burst the second one is stopped and started again,
# dropping its first commands anew (the other one stays, so that some ESD is
# always there to sign). A tenth of the invoices warms the station up; its
# resident memory is read, then the rest come in one burst while it signs,
# every fifth one without fiscal data (answered unsigned). The
# business program never reads an answer away, so a second answer for one
# command could never be written. Checked at the end against the ESDs' own
# lists of what they signed:
#   answered     commands with their answer file and no command file left
#   exactly once answered right: "0" with the signature the ESD gave that
#                document, which it signed once; "1" for a document without
#                fiscal data, which no ESD signed (either "0" or "1" may be
#                replaced by the fleet's code, 3 to 6, while an ESD is in trouble)
#   records      the ESDs' documents whose A, B and E files are filed, the E
#                file holding the ESD's own E line; and no E file for a
#                document no ESD signed
#   rss          the station's resident memory after the warm-up and after
#                the burst: more than 8 MiB of growth is a fault (not
#                judged when SEAL_SANITIZED is set: a sanitizer holds freed
#                memory back on purpose)
# Prints one line "burst N, answered A, exactly once O, records match R, rss
# before B MiB after C MiB" and exits 1 unless A, O and R are N (R: the
# signed ones) and the memory stayed flat.
#
#   tests/trials/burst.sh BUILD_DIR [INVOICES]
set -euo pipefail
build=$(cd "$1" && pwd)
invoices=${2:-10000}
serials=(ER012345678 ER012345679)
rss_growth_limit=8
[ -z "${SEAL_SANITIZED:-}" ] || rss_growth_limit=100000
source "$(dirname "$0")/trialkit.sh"

# Each fault costs the station a pause of its own, so a short burst gets fewer.
busy=$((invoices / 10 < 40 ? invoices / 10 : 40))
drops=$((invoices / 20 < 15 ? invoices / 20 : 15))
start_esd "${serials[0]}" --busy "$busy" --latency 2
# Started again in the middle of the burst, with its dropped connections anew.
dropping_esd() { start_esd "${serials[1]}" --drop "$drops" --latency 2; }
dropping_esd
prepare_home

# await_answers N SECONDS: waits until N answers are there; 1 when they are not.
await_answers() {
  local deadline=$((SECONDS + $2))
  while [ "$(answer_count)" -lt "$1" ]; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

start_station
await_station_start
warmup=$((invoices / 10))
for n in $(seq "$warmup"); do drop_mixed "$n"; done
await_answers "$warmup" 120 || echo "burst: the warm-up was not answered in time" >&2
rss_before=$(rss_mib "$station_pid")

for n in $(seq $((warmup + 1)) "$invoices"); do
  drop_mixed "$n"
  if [ "$n" -eq $((invoices / 2)) ]; then
    stop_esd "${serials[1]}"
    dropping_esd
  fi
done
# A generous bound: a slow machine signs some tens of documents a second.
await_request_empty $((60 + invoices / 5)) || echo "burst: commands left in the Request folder" >&2
rss_after=$(rss_mib "$station_pid")
stop_station || echo "burst: the station did not end in order" >&2

: >"$work/signed.txt"
matched=0
extra=0
for serial in "${serials[@]}"; do
  list_signed "$serial" >"$work/signed-$serial.txt"
  cat "$work/signed-$serial.txt" >>"$work/signed.txt"
  read -r esd_matched _ esd_extra < <(match_records "$serial" <"$work/signed-$serial.txt")
  matched=$((matched + esd_matched))
  extra=$((extra + esd_extra))
done
signed_numbers <"$work/signed.txt" >"$work/numbers.txt"
documents=$(wc -l <"$work/signed.txt")

# Lines 1 and 3 of every answer (the result or fleet code, the signature), by invoice number.
find "$answers" -maxdepth 1 -name 'Answer*.txt' \
  -exec awk 'FNR == 1 || FNR == 3 { sub(/\r$/, ""); n = split(FILENAME, p, "/"); print p[n], FNR, $0 }' {} + \
  >"$work/answer-lines.txt"
read -r answered once < <(awk -v invoices="$invoices" '
  FNR == NR { times[$1]++; signature[$1] = $2; next }
  {
    n = substr($1, 7, length($1) - 10) + 0
    if ($2 == 1) result[n] = $3; else third[n] = $3
  }
  END {
    for (n = 1; n <= invoices; n++) {
      if (!(n in result)) continue
      answered++
      if (n % 5 == 0) {
        once += result[n] ~ /^[13456]$/ && !(n in times)
      } else {
        once += result[n] ~ /^[03456]$/ && times[n] == 1 && third[n] == signature[n]
      }
    }
    print answered + 0, once + 0
  }' "$work/numbers.txt" "$work/answer-lines.txt")
left=$(find "$request" "$answers" -maxdepth 1 \( -name 'Command*' -o -name '.*staged' \) | wc -l)
answered=$((answered - left > 0 ? answered - left : 0))
fiscal=$((invoices - invoices / 5))

echo "burst $invoices, answered $answered, exactly once $once, records match $matched of $fiscal," \
  "rss before $rss_before MiB after $rss_after MiB"
[ "$answered" -eq "$invoices" ] && [ "$once" -eq "$invoices" ] && [ "$matched" -eq "$fiscal" ] &&
  [ "$documents" -eq "$fiscal" ] && [ "$extra" -eq 0 ] && [ "$rss_after" -le $((rss_before + rss_growth_limit)) ]
