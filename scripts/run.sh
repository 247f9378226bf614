#!/usr/bin/env bash
# The main job, today the device library's demo: installs the packages and
# builds (scripts/build.sh), starts the ESD simulator on 127.0.0.1 (any free
# port) with its fiscal memory in a fresh temporary home, runs the demo
# program (examples/sealdemo.c) against it, shows what the ESD printed and
# stops the simulator. Exits with the demo's status.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir=${SEAL_BUILD_DIR:-build}
serial=ER012345678

home=$(mktemp -d "${TMPDIR:-/tmp}/sealdemo-XXXXXX")
esdsim_pid=
cleanup() {
  if [ -n "$esdsim_pid" ]; then
    kill "$esdsim_pid" 2>/dev/null || true
    wait "$esdsim_pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT

"$build_dir/tools/esdsim/esdsim" --serial "$serial" --listen 127.0.0.1:0 --state "$home/esd.state" \
  >"$home/esdsim.out" 2>"$home/esdsim.log" &
esdsim_pid=$!

# esdsim's first line is the address it bound, "127.0.0.1:PORT".
address=
for _ in $(seq 100); do
  if grep -q . "$home/esdsim.out" 2>/dev/null; then
    address=$(head -n 1 "$home/esdsim.out")
    break
  fi
  if ! kill -0 "$esdsim_pid" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "esdsim did not start:" >&2
  cat "$home/esdsim.log" >&2
  exit 1
fi
echo "esdsim listens on $address (fiscal memory in $home/esd.state)"

status=0
"$build_dir/examples/sealdemo" 127.0.0.1 "${address##*:}" "$serial" "$home" || status=$?

echo "What the ESD printed:"
sed -n 's/^esdsim: printed: /    /p' "$home/esdsim.log"
exit "$status"
