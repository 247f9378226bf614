#!/usr/bin/env bash
# The main job, today the device library's demo: installs the packages and
# builds (scripts/build.sh), starts the ESD simulator and the tax-server
# simulator on 127.0.0.1 (any free ports) with their state in a fresh
# temporary home, runs the demo program (examples/sealdemo.c) against them
# (sign an invoice, X report, close the day and upload its S file), shows
# what the ESD printed and stops both simulators. Exits with the demo's status.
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

# Starts a simulator in the background; its first line of output is the
# address it bound, "127.0.0.1:PORT", which becomes $address.
start_simulator() {
  local name=$1
  shift
  "$@" >"$home/$name.out" 2>"$home/$name.log" &
  local pid=$!
  pids+=("$pid")
  address=
  for _ in $(seq 100); do
    if grep -q . "$home/$name.out" 2>/dev/null; then
      address=$(head -n 1 "$home/$name.out")
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$name did not start:" >&2
  cat "$home/$name.log" >&2
  exit 1
}

start_simulator esdsim "$build_dir/tools/esdsim/esdsim" --serial "$serial" --listen 127.0.0.1:0 \
  --state "$home/esd.state"
esd_address=$address
printf '[Keys]\n%s=%s\n' "$serial" "$aes_key" >"$home/gsis-keys.ini"
start_simulator gsissim "$build_dir/tools/gsissim/gsissim" --listen 127.0.0.1:0 --keys "$home/gsis-keys.ini" \
  --state "$home/gsis.state"
gsis_address=$address
echo "esdsim listens on $esd_address (fiscal memory in $home/esd.state)"
echo "gsissim listens on $gsis_address"

status=0
"$build_dir/examples/sealdemo" 127.0.0.1 "${esd_address##*:}" "$serial" "$home" "http://$gsis_address/" || status=$?

echo "What the ESD printed:"
sed -n 's/^esdsim: printed: /    /p' "$home/esdsim.log"
echo "What the tax server received:"
sed 's/^/    /' "$home/gsissim.log"
exit "$status"
