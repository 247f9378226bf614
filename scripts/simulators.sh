# Sourced by the scripts that run the simulators. The caller keeps an array
# pids=() of what to stop at its end.
#
# start_simulator DIR NAME COMMAND...: starts the simulator in the background,
# its output in DIR/NAME.out and DIR/NAME.log; its first line of output is the
# address it bound, "127.0.0.1:PORT", which becomes $address.
start_simulator() {
  local dir=$1 name=$2
  shift 2
  "$@" >"$dir/$name.out" 2>"$dir/$name.log" &
  local pid=$!
  pids+=("$pid")
  address=
  for _ in $(seq 100); do
    if grep -q . "$dir/$name.out" 2>/dev/null; then
      address=$(head -n 1 "$dir/$name.out")
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$name did not start:" >&2
  cat "$dir/$name.log" >&2
  exit 1
}
