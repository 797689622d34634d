#!/usr/bin/env bash
# The local server on a long working day: how long `tiravelon serve` takes to serve its first map
# beside the command line's scan of the same folder, then 100 one-line edits in a row, each
# followed by the server's refresh (the watcher's quiet time apart), with the resident memory.
#
#   bench/serve_edits.sh                   # both trees, Release build in build-release
#   TREES=many EDITS=20 REPEATS=3 bench/serve_edits.sh
#
# Two trees: 150 copies of the sample folder side by side (a monorepo of many services, built
# here into /tmp/tiravelon-many), and the mixed tree of real code of bench/mixed_tree.sh (built
# there, once, into /tmp/tiravelon-mixed).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TIRAVELON_BUILD_DIR:-$root/build-release}
many=${TIRAVELON_MANY_DIR:-/tmp/tiravelon-many}
mixed=${TIRAVELON_MIXED_DIR:-/tmp/tiravelon-mixed}/tree
trees=${TREES:-"many mixed"}
edits=${EDITS:-100}
repeats=${REPEATS:-3}
port=${TIRAVELON_BENCH_PORT:-7598}

if [ ! -f "$many/.complete" ]; then
  rm -rf "$many"
  mkdir -p "$many/tree"
  for i in $(seq -w 1 150); do cp -r "$root/examples/shop" "$many/tree/shop-$i"; done
  rm -rf "$many"/tree/shop-*/.tiravelon
  touch "$many/.complete"
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tiravelon mixed_scan >/dev/null
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
now_ms() { date +%s%3N; }

# Milliseconds from the start of `tiravelon serve` to the address it prints once its first map is
# served, and its resident memory then (MiB).
first_map() {
  local log pid start end rss
  log=$(mktemp)
  start=$(now_ms)
  "$build/tiravelon" serve --no-open --port "$port" "$1" 2>"$log" &
  pid=$!
  until grep -q "carte servie" "$log"; do
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.02
  done
  end=$(now_ms)
  rss=$(awk '/VmRSS/ {printf "%.0f", $2/1024}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -f "$log"
  echo "$((end - start)) $rss"
}

for name in $trees; do
  case $name in
    many) tree=$many/tree; file=$tree/shop-075/gateway/src/routes/orders.ts ;;
    mixed) tree=$mixed; file=$tree/npm/express/lib/application.js ;;
    *) echo "serve_edits: unknown tree $name" >&2; exit 2 ;;
  esac
  if [ ! -d "$tree" ]; then
    echo "serve_edits: $tree is missing (bench/mixed_tree.sh builds it)" >&2
    continue
  fi
  find "$tree" -type f -exec cat {} + >/dev/null  # warm the page cache for every run alike
  echo "== $name: $tree"
  out=$(mktemp -d)
  for r in $(seq "$repeats"); do
    /usr/bin/time -f "%e %M" "$build/tiravelon" scan "$tree" -o "$out/graph.json" >/dev/null 2>"$out/scan$r.txt"
    read -r secs kb < <(tail -1 "$out/scan$r.txt")
    scan_ms=$(awk -v s="$secs" 'BEGIN {printf "%.0f", s*1000}')
    read -r served rss < <(first_map "$tree")
    echo "$scan_ms $((kb / 1024)) $served $rss" >>"$out/first.txt"
    echo "run $r: scan $scan_ms ms (peak $((kb / 1024)) MiB), serve's first map $served ms ($rss MiB resident)"
  done
  sm=$(awk '{print $1}' "$out/first.txt" | median); fm=$(awk '{print $3}' "$out/first.txt" | median)
  echo "medians: scan $sm ms, first map $fm ms = $(awk -v a="$fm" -v b="$sm" 'BEGIN {printf "%.2f", a/b}') x the scan"
  echo "-- $edits edits of $file"
  "$build/bench/mixed_scan" edit "$tree" "$file" "$edits" 2>/dev/null
  rm -rf "$out"
  echo
done
