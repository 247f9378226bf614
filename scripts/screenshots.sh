#!/usr/bin/env bash
# Pictures of the station's windows, in English and in Greek, for people to
# look at: scripts/screenshots.sh OUTDIR
#
# Starts the ESD and tax-server simulators on 127.0.0.1, sets up a station
# home with the command line and lets the headless station sign two invoices
# and refuse a note without fiscal data (so both document lists have rows),
# then runs the windows under Xvfb (a real X server in memory) with trayer as
# the tray host, and saves a picture of the whole screen for every page and
# window (build/sealdesk/gui/guishots): OUTDIR/en-*.png and OUTDIR/gk-*.png.
# No window manager runs there, so windows show without title bars.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/screenshots.sh OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
build_dir=${SEAL_BUILD_DIR:-build}
for program in Xvfb trayer; do
  command -v "$program" >/dev/null || { echo "screenshots: $program is missing (bash scripts/deps.sh)" >&2; exit 1; }
done
cmake --build "$build_dir" -j2 --target sealdesk esdsim gsissim guishots sealdemo sealapiconsole

work=$(mktemp -d "${TMPDIR:-/tmp}/sealshots-XXXXXX")
serial=ER012345678
aes_key=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

source scripts/simulators.sh

start_simulator "$work" esdsim "$build_dir/tools/esdsim/esdsim" --serial "$serial" --listen 127.0.0.1:0 --state "$work/esd.state"
esd_address=$address
printf '[Keys]\n%s=%s\n' "$serial" "$aes_key" >"$work/gsis-keys.ini"
start_simulator "$work" gsissim "$build_dir/tools/gsissim/gsissim" --listen 127.0.0.1:0 --keys "$work/gsis-keys.ini" \
  --state "$work/gsis.state"
gsis_address=$address

sealdesk=("$build_dir/sealdesk/sealdesk" --home "$work/station")
echo "$aes_key" | "${sealdesk[@]}" esd add "$serial" --tcp "$esd_address" --key - --name "Till 1" >/dev/null
"${sealdesk[@]}" config set General GSISUrl "http://$gsis_address/"
"${sealdesk[@]}" config set Other ReachProbe tcp
sqlite3 "$work/station/Data/sealdata.db" "insert into TxtDocType(dtid, DocType, eType, eTypeCap, eStr, cpSrc,
  flgRaw, beforeLines, afterLines, printFontSize, imgSize, signPageSelection, cutPaperCmd)
  values (1, 'invoice', 1, 'Split string', '#E#', 'CP1253', 1, 1, 1, 9, 1, 'Last Page', '1D5601');
  insert into TxtDocTypeItem(dtid, itemid, RuleKindId, RuleKind, KeyText) values (1, 1, 1, 'INCLUDE', 'SHOP')"

"${sealdesk[@]}" --headless >"$work/station.out" 2>&1 &
station_pid=$!
pids+=("$station_pid")
for _ in $(seq 100); do
  grep -q "Application Starting" "$work/station.out" 2>/dev/null && break
  sleep 0.1
done
for n in 1 2; do
  printf 'SHOP\r\nInvoice %s\r\nItem 10,00\r\n#E#123456789;987654321;;173;A;%s;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR' \
    "$n" "$n" >"$work/invoice$n.txt"
  "${sealdesk[@]}" drop "$work/invoice$n.txt" >/dev/null || true
done
printf 'SHOP\r\nA note without fiscal data\r\n' >"$work/note.txt"
"${sealdesk[@]}" drop "$work/note.txt" >/dev/null || true
kill -TERM "$station_pid"
wait "$station_pid" || true

# A display of our own, and a tray on it.
display=:$((90 + RANDOM % 500))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=("$!")
export DISPLAY=$display
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel --height 26 \
  --SetDockType true --transparent false --tint 0x404040 >"$work/trayer.log" 2>&1 &
pids+=("$!")
sleep 1

unset QT_QPA_PLATFORM
"$build_dir/sealdesk/gui/guishots" --home "$work/station" --out "$out" --language 0 --prefix en
# Each language's pictures show the e-report's columns as they first come, not as the other run left them.
rm -f "$work/station/eRptGrid.ini"
"$build_dir/sealdesk/gui/guishots" --home "$work/station" --out "$out" --language 1 --prefix gk

# The device library's own console, as a business program without windows of
# its own opens it at the end of its run. The library's texts come from the
# language file the program names: its windows are pictured in English, and
# the e-report window in Greek as well (data/sealapi_gk.lng).
console_pictures() { # NAME SCRIPT [--language FILE]
  local name=$1 script=$2
  shift 2
  mkdir -p "$work/$name"
  SEALAPI_HOME="$work/$name" SEALAPI_CONSOLE_SCRIPT="$script" \
    "$build_dir/examples/sealdemo" --console "$@" 127.0.0.1 "${esd_address##*:}" "$serial" "$work/$name" \
    >"$work/$name.out" 2>&1 ||
    { cat "$work/$name.out" "$script.out" 2>/dev/null; echo "screenshots: the library's console failed" >&2; exit 1; }
}
cat >"$work/console.script" <<SCRIPT
shot DllCmdPop $out/en-console.png
click DllCmdPop/btnWriteOption
shot DllWriteOptions $out/en-console-writeoptions.png
click DllWriteOptions/btnClose
click DllCmdPop/btnSetABCPath
shot DllSetABCPath $out/en-console-abcpath.png
click DllSetABCPath/btnClose
click DllCmdPop/btnEReport
click DllEReport/btnSearch
shot DllEReport $out/en-console-ereport.png
type DllEReport/pgcReport Total
shot DllEReport $out/en-console-ereport-total.png
click DllEReport/btnPrint
shot printPreview $out/en-console-ereport-print.png
accept
click DllEReport/btnCancel
click DllCmdPop/btnFinancialReport
click DllFinReport/btnSearch
shot DllFinReport $out/en-console-finreport.png
click DllFinReport/btnCancel
click DllCmdPop/btnClose
SCRIPT
console_pictures demo "$work/console.script"
cat >"$work/console-gk.script" <<SCRIPT
click DllCmdPop/btnEReport
click DllEReport/btnSearch
shot DllEReport $out/gk-console-ereport.png
type DllEReport/pgcReport Σύνολα
shot DllEReport $out/gk-console-ereport-total.png
click DllEReport/btnCancel
click DllCmdPop/btnClose
SCRIPT
console_pictures demo-gk "$work/console-gk.script" --language data/sealapi_gk.lng
