#!/usr/bin/env bash
# The exactly-once trial of the HTTP API: the headless station serving its API
# on 127.0.0.1 in front of an esdsim that holds every reply back, so that
# signing requests are in flight; apitrialclient sends the documents, each
# under its own idempotency key, drops its connections at random moments and
# retries with the key, while this script kills the station with SIGKILL
# every 1.5 to 4 s and starts it again. At the end what the client got is
# checked against the ESD's own list of what it signed (each document carries
# its number in its E data):
#   signatures  the documents the ESD signed
#   duplicates  signatures beyond the first of a document
#   lost        documents without a signed answer, or whose answer is not the
#               signature the ESD gave that document
#   differing   answers of a key unlike its first (the client's count, which
#               includes every key's answer fetched again at the end)
# Prints one line "api documents N, retries R, kills K, signatures S,
# duplicates D, lost L, differing A, refused F, time T s" and exits 1 unless
# every document was signed once and answered alike every time.
#
#   tests/trials/apitrial.sh BUILD_DIR [DOCUMENTS]
set -euo pipefail
build=$(cd "$1" && pwd)
documents=${2:-1000}
serial=ER012345678
source "$(dirname "$0")/trialkit.sh"

# start_api_station: the station started with a log of its own; waits until
# its API serves and leaves the port in $api_port. 1 when the station ended
# or its API did not serve within 10 s.
starts=0
start_api_station() {
  local log=$work/station-$starts.log line
  starts=$((starts + 1))
  start_station "$log"
  for _ in $(seq 100); do
    line=$(grep -o 'The API[ (A-Z)]* serves on 127\.0\.0\.1:[0-9]*' "$log" 2>/dev/null | head -n 1 || true)
    if [ -n "$line" ]; then
      api_port=${line##*:}
      return 0
    fi
    kill -0 "$station_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the station's API did not serve:" >&2
  cat "$log" >&2
  return 1
}

# Each reply 50 ms late: a document's conversation with the ESD takes a few
# hundred milliseconds, so that kills and drops find requests waiting.
start_esd "$serial" --latency 50
prepare_home
"${sealdesk[@]}" config set Api Listen 127.0.0.1:0 >/dev/null
token=$("${sealdesk[@]}" api token)
start_api_station
# Later starts serve on the same port, where the client keeps asking.
"${sealdesk[@]}" config set Api Listen "127.0.0.1:$api_port" >/dev/null

began=$EPOCHREALTIME
echo "$token" | "$build/tests/trials/apitrialclient" --port "$api_port" --documents "$documents" \
  --seed "$RANDOM" --answers "$work/answers.txt" >"$work/client.out" 2>"$work/client.log" &
client_pid=$!
pids+=("$client_pid")

kills=0
while kill -0 "$client_pid" 2>/dev/null; do
  # Up to 4 s in steps of a tenth, ending early when the client is done.
  for _ in $(seq "$(awk -v r="$RANDOM" 'BEGIN { print 15 + r % 26 }')"); do
    kill -0 "$client_pid" 2>/dev/null || break 2
    sleep 0.1
  done
  kill -9 "$station_pid" 2>/dev/null || true
  wait "$station_pid" 2>/dev/null || true
  kills=$((kills + 1))
  start_api_station
  if [ $((kills % 10)) -eq 0 ]; then
    echo "  $kills kills" >&2
  fi
done
client_status=0
wait "$client_pid" || client_status=$?
seconds=$(awk -v a="$began" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
stop_station || true

if ! grep -q '^requests ' "$work/client.out"; then
  echo "the client ended with $client_status without its figures:" >&2
  tail -n 20 "$work/client.log" >&2
  exit 1
fi
read -r _ requests _ retries _ _ _ _ _ _ differing _ unanswered _ refused < <(tr -d ',' <"$work/client.out")
list_signed "$serial" | signed_numbers >"$work/signed.txt"
signatures=$(wc -l <"$work/signed.txt")
duplicates=$(awk '{ count[$1]++ } END { n = 0; for (d in count) n += count[d] - 1; print n }' "$work/signed.txt")
# A document is answered when its signature is the one the ESD gave it.
answered=$(awk 'NR == FNR { signature[$1] = $2; next } ($1 in signature) && signature[$1] == $2 { n++ }
  END { print n + 0 }' "$work/signed.txt" "$work/answers.txt")
lost=$((documents - answered))

echo "api documents $documents, retries $retries, kills $kills, signatures $signatures, duplicates $duplicates," \
  "lost $lost, differing $differing, refused $refused, time $seconds s"
if [ "$client_status" -ne 0 ]; then
  echo "the client ($requests requests, $unanswered keys unanswered) said:" >&2
  head -n 20 "$work/client.log" >&2
fi
[ "$client_status" -eq 0 ] && [ "$duplicates" -eq 0 ] && [ "$lost" -eq 0 ] && [ "$signatures" -eq "$documents" ]
