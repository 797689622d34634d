#!/usr/bin/env bash
# Load on the local server: `tiravelon serve --no-open` over the sample folder, then
#   1. wrk holding 64 concurrent connections on /api/session for 10 s (throughput, latency, and
#      no answer other than 200);
#   2. serve_load: every slot free again after wrk, 64 event streams held open, the 65th
#      connection answered 503 at once, and every slot given back once the streams close.
#
#   bench/serve_load.sh            # needs wrk (Debian package "wrk")
#   TIRAVELON_BENCH_PORT=7600 TIRAVELON_BENCH_SECONDS=30 bench/serve_load.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TIRAVELON_BUILD_DIR:-$root/build}
port=${TIRAVELON_BENCH_PORT:-7599}
seconds=${TIRAVELON_BENCH_SECONDS:-10}

if ! command -v wrk >/dev/null; then
  echo "serve_load: wrk is missing (apt-get install wrk)" >&2
  exit 1
fi
cmake --build "$build" --target tiravelon serve_load >/dev/null

log=$(mktemp)
"$build/tiravelon" serve --no-open --port "$port" "$root/examples/shop" 2>"$log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do
  grep -q "carte servie" "$log" && break
  sleep 0.1
done
grep -q "carte servie" "$log" || { cat "$log" >&2; exit 1; }

echo "== wrk: 64 connections on /api/session for ${seconds} s"
wrk -t 4 -c 64 -d "${seconds}s" --latency "http://127.0.0.1:$port/api/session"
echo "== connection cap"
"$build/bench/serve_load" "$port"
