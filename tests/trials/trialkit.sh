# Sourced by the trials of tests/trials: a station home in a fresh work
# folder against simulators on 127.0.0.1, invoices dropped the way a business
# program should, and the checks the trials share. The caller sets `build`
# (the build folder, absolute) before sourcing it; everything the trial
# started is stopped and the work folder removed when the trial exits.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/simulators.sh"

# The key every trial ESD is registered with (the tax server decrypts with it).
trial_key=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F
work=$(mktemp -d "${TMPDIR:-/tmp}/sealtrials-XXXXXX")
home=$work/home
sealdesk=("$build/sealdesk/sealdesk" --home "$home")
request=$home/PDFs/Request
answers=$home/PDFs/Answer
pids=()
station_pid=

trial_cleanup() {
  [ -n "$station_pid" ] && kill -9 "$station_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap trial_cleanup EXIT

# start_esd SERIAL [ESDSIM SWITCH...]: an esdsim with its fiscal memory in
# $work/SERIAL.state; its address is left in $address. The first start
# registers it in the home with the trial key; a start after stop_esd listens
# on the same port again, so the station finds it where it was.
declare -A esd_pids esd_ports
start_esd() {
  local serial=$1 port=${esd_ports[$1]:-0}
  shift
  start_simulator "$work" "esdsim-$serial" "$build/tools/esdsim/esdsim" --serial "$serial" \
    --listen "127.0.0.1:$port" --state "$work/$serial.state" --quiet "$@"
  esd_pids[$serial]=${pids[-1]}
  if [ "$port" -eq 0 ]; then
    esd_ports[$serial]=${address##*:}
    echo "$trial_key" | "${sealdesk[@]}" esd add "$serial" --tcp "$address" --key - >/dev/null
  fi
}

# stop_esd SERIAL: ends its esdsim (its fiscal memory stays in its state file).
stop_esd() {
  kill "${esd_pids[$1]}"
  wait "${esd_pids[$1]}" 2>/dev/null || true
}

# The home's settings every trial needs, once its ESDs are added: the ESDs
# reached by their port (ICMP needs privileges) and the rule for the trials'
# invoices, whose E data follows "#E#".
prepare_home() {
  "${sealdesk[@]}" config set Other ReachProbe tcp >/dev/null
  sqlite3 "$home/Data/sealdata.db" "insert into TxtDocType(dtid, DocType, eType, eTypeCap, eStr, cpSrc, flgRaw,
    beforeLines, afterLines, printFontSize, imgSize, signPageSelection, cutPaperCmd)
    values (1, 'invoice', 1, 'Split string', '#E#', 'CP1253', 1, 1, 1, 9, 1, 'Last Page', '1D5601')"
  mkdir -p "$request" "$answers"
}

# The six-digit name number of invoice N.
invoice_id() { printf '%06d' "$1"; }

# write_invoice FILE N fiscal|unsigned [EXTRA_LINES]: invoice N, with fiscal
# data (its record number N) or without (to be answered unsigned), with
# EXTRA_LINES item lines more in its body.
write_invoice() {
  local file=$1 n=$2 kind=$3 extra=${4:-0} body
  body="INVOICE $n\r\nItem 10,00\r\n"
  for ((line = 0; line < extra; line++)); do
    body+="Item line $line of a long invoice, nothing more than its text\r\n"
  done
  if [ "$kind" = unsigned ]; then
    printf "${body}no fiscal data\r\n" >"$file"
  else
    printf "${body}#E#123456789;987654321;;173;A;%s;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR" "$n" >"$file"
  fi
}

# drop_invoice N fiscal|unsigned [EXTRA_LINES]: invoice N into the Request
# folder, invoice first, command last, each renamed into place.
drop_invoice() {
  local id
  id=$(invoice_id "$1")
  write_invoice "$request/.Invoice$id.txt" "$@"
  mv "$request/.Invoice$id.txt" "$request/Invoice$id.txt"
  printf 'I\r\n' >"$request/.Command$id.txt"
  mv "$request/.Command$id.txt" "$request/Command$id.txt"
}

# Every fifth invoice of a trial comes without fiscal data.
unsigned_invoice() { [ $(($1 % 5)) -eq 0 ]; }

# drop_mixed N: invoice N, without fiscal data when unsigned_invoice N says so.
drop_mixed() {
  if unsigned_invoice "$1"; then
    drop_invoice "$1" unsigned
  else
    drop_invoice "$1" fiscal
  fi
}

# The answers in the Answer folder.
answer_count() { find "$answers" -maxdepth 1 -name 'Answer*.txt' | wc -l; }

# start_station [LOG]: the station headless in the background, its output
# appended to LOG ($work/station.log when not given).
start_station() {
  "${sealdesk[@]}" --headless >>"${1:-$work/station.log}" 2>&1 &
  station_pid=$!
}

# Stops the station as a service manager would; its exit status is returned.
stop_station() {
  local status=0
  kill -TERM "$station_pid"
  wait "$station_pid" 2>/dev/null || status=$?
  station_pid=
  return "$status"
}

# await_station_start [LOG]: waits until the station has started (LOG, as
# start_station took it, says so); 1 when it ended first or did not start in 10 s.
await_station_start() {
  local log=${1:-$work/station.log}
  for _ in $(seq 100); do
    grep -q "Application Starting" "$log" 2>/dev/null && return 0
    if ! kill -0 "$station_pid" 2>/dev/null; then
      grep -q "Application Starting" "$log" 2>/dev/null
      return
    fi
    sleep 0.1
  done
  return 1
}

# await_request_empty SECONDS: waits until every command of the Request folder
# is finished; 1 when some are left after SECONDS.
await_request_empty() {
  local tenths=$(($1 * 10))
  for _ in $(seq "$tenths"); do
    [ -z "$(ls -A "$request")" ] && return 0
    sleep 0.1
  done
  return 1
}

# The resident memory of a process in whole MiB.
rss_mib() { awk '/^VmRSS:/ { printf "%d", $2 / 1024 }' "/proc/$1/status"; }

# list_signed SERIAL: what the ESD signed, as its own fiscal memory keeps it,
# one line "ZZZZ DDDD TTTTTTTTT E-LINE" per document.
list_signed() { "$build/tools/esdsim/esdsim" --serial "$1" --state "$work/$1.state" --list-signed; }

# The record number (field 11 of the E line) and the signature (field 23) of
# each line of list_signed, "NUMBER SIGNATURE".
signed_numbers() { awk '{ split($4, f, ";"); print f[11], f[23] }'; }

# match_records SERIAL: of the list_signed lines of that ESD on standard
# input, prints "MATCHED UNFILED EXTRA": the documents whose A, B and E files
# are in the record folder (not empty) with the E file holding the ESD's own E
# line, those without, and E files of the ESD's folder for no document it signed.
match_records() {
  local serial=$1 folder=$home/PDFs/ABC/$1
  {
    find "$folder" -type f -size +0 -name "${serial}*_[abe].txt" -printf 'F %f\n' 2>/dev/null || true
    find "$folder" -type f -name "${serial}*_e.txt" \
      -exec awk '{ sub(/\r$/, ""); n = split(FILENAME, p, "/"); print "E", p[n], $0 }' {} + 2>/dev/null || true
    sed 's/^/S /'
  } | awk -v serial="$serial" '
    # A record name: serial, yymmdd, Z (4 digits), daily number (4 digits), "_a.txt".
    $1 == "F" { has[substr($2, 1, length($2) - 6), substr($2, length($2) - 4, 1)] = 1; next }
    $1 == "E" { key = substr($2, length(serial) + 7, 8); eline[key] = $3; stem[key] = substr($2, 1, length($2) - 6); next }
    $1 == "S" {
      key = $2 $3; signed++; seen[key] = 1
      if (key in eline && eline[key] == $5 && has[stem[key], "a"] && has[stem[key], "b"] && has[stem[key], "e"]) matched++
    }
    END { extra = 0; for (key in eline) if (!(key in seen)) extra++; print matched + 0, signed - matched, extra }'
}
