#!/usr/bin/env bash
# The upload trial of the Z filing: a week of daily Z reports on the headless
# station with two ESDs (esdsim on 127.0.0.1, their clocks started on each
# day in turn), while the tax server (gsissim) fails. Each day a few invoices
# are signed with `sealdesk drop`, then `sealdesk report z` closes the day of
# both ESDs through the running station, which files and uploads it. On every
# day but the last the server misbehaves, two ways a day in turn: it drops the
# connection, answers HTTP 500, answers "ERR;0", answers slowly (a few seconds,
# which the station waits out). The last day it works, and the station sends
# every day still unsent. Checked at the end: the server accepted, per ESD,
# Z 1 to the last day each exactly once and in that order, and every S report
# of the station says it was sent.
# Prints one line "upload week D days, ESDs 2, accepted in order A of D and B
# of D, S reports sent S of 2D" and exits 1 unless A and B are D and S is 2D.
#
#   tests/trials/uploadweek.sh BUILD_DIR [DAYS]
set -euo pipefail
build=$(cd "$1" && pwd)
days=${2:-7}
serials=(ER012345678 ER012345679)
invoices_a_day=3
source "$(dirname "$0")/trialkit.sh"

# The server's ways to fail, two a day in turn (each for one upload); the
# slow answers come late but come.
faults=("--drop 1" "--http-error 500 --error-count 1" "--reply ERR;0 --reply-count 1" "--delay 3000")

printf '[Keys]\n' >"$work/gsis-keys.ini"
for serial in "${serials[@]}"; do
  printf '%s=%s\n' "$serial" "$trial_key" >>"$work/gsis-keys.ini"
done

# Day d's clock: d - DAYS days from today, at 09:00 local time.
day_clock() { date -d "today $(($1 - days)) days 09:00" +%y%m%d%H%M%S; }

# The ESDs start on the first day's morning; each next day they are started
# again with that day's clock (their fiscal memory is in their state files).
for serial in "${serials[@]}"; do
  start_esd "$serial" --clock "$(day_clock 1)"
  # A new ESD: the server holds none of its days, so its uploads start at Z 1.
  "${sealdesk[@]}" srpt send-from "$serial" 1 >/dev/null
done
prepare_home
# The ESDs' clocks are the trial's: the server's date must not set them.
"${sealdesk[@]}" config set Other flgSyncDT 0 >/dev/null

# gsissim_for_day D: a tax server with that day's faults (none on the last
# day), its log appended to $work/gsissim-all.log; the station is pointed at it.
gsis_pid=
gsissim_for_day() {
  local day=$1 switches=()
  if [ -n "$gsis_pid" ]; then
    kill "$gsis_pid"
    wait "$gsis_pid" 2>/dev/null || true
    cat "$work/gsissim.log" >>"$work/gsissim-all.log"
  fi
  if [ "$day" -lt "$days" ]; then
    read -r -a switches <<<"${faults[$(((2 * day - 2) % 4))]} ${faults[$(((2 * day - 1) % 4))]}"
  fi
  start_simulator "$work" gsissim "$build/tools/gsissim/gsissim" --listen 127.0.0.1:0 --keys "$work/gsis-keys.ini" \
    --state "$work/gsis.state" "${switches[@]}"
  gsis_pid=${pids[-1]}
  "${sealdesk[@]}" config set General GSISUrl "http://$address/" >/dev/null
}

start_station
await_station_start
invoice=0
for day in $(seq "$days"); do
  if [ "$day" -gt 1 ]; then
    for serial in "${serials[@]}"; do
      stop_esd "$serial"
      start_esd "$serial" --clock "$(day_clock "$day")"
    done
  fi
  gsissim_for_day "$day"
  for _ in $(seq "$invoices_a_day"); do
    invoice=$((invoice + 1))
    write_invoice "$work/invoice.txt" "$invoice" fiscal
    "${sealdesk[@]}" drop "$work/invoice.txt" --timeout 60 >>"$work/drops.txt" ||
      echo "uploadweek: invoice $invoice of day $day was not signed" >&2
  done
  echo "day $day" >>"$work/z.txt"
  "${sealdesk[@]}" report z >>"$work/z.txt" 2>&1 || true
done
stop_station || echo "uploadweek: the station did not end in order" >&2
kill "$gsis_pid"
wait "$gsis_pid" 2>/dev/null || true
cat "$work/gsissim.log" >>"$work/gsissim-all.log"

# Every upload the server accepted, in the order it did: "NAME: OK", NAME
# being serial, date-time and Z (4 digits) + "_s.txt".
accepted=()
for serial in "${serials[@]}"; do
  in_order=$(grep -E "^gsissim: $serial[0-9]{10}[0-9]{4}_s\.txt: OK$" "$work/gsissim-all.log" |
    sed -E 's/.*([0-9]{4})_s\.txt: OK$/\1/' |
    awk -v days="$days" '{ if ($1 + 0 != NR) bad = 1 } END { print (bad || NR != days) ? 0 : NR }')
  accepted+=("$in_order")
done
sent=$("${sealdesk[@]}" srpt list --json | grep -oE '"status": ?"Send OK"' | wc -l)

echo "upload week $days days, ESDs ${#serials[@]}, accepted in order ${accepted[0]} of $days and" \
  "${accepted[1]} of $days, S reports sent $sent of $((2 * days))"
[ "${accepted[0]}" -eq "$days" ] && [ "${accepted[1]}" -eq "$days" ] && [ "$sent" -eq $((2 * days)) ]
