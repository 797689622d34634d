#!/usr/bin/env bash
# How the commands that read a map grow with the tree, against the scan of the same tree: two kinds
# of large ordinary trees, each at a quarter size and at full size, every reading command (each
# scans afresh, then reads the map) and the local server's answers timed in one run, each printed
# as a ratio to the scan, then each one's growth from the quarter size to the full size against
# the scan's own growth.
#
#   bench/scale.sh                      # trees in /tmp/tiravelon-scale, Release build in build-release
#   TIRAVELON_SCALE_DIR=/x TIRAVELON_BUILD_DIR=/y TIMEOUT=30 REPEATS=3 TREES="mono shop" bench/scale.sh
#
# The trees (built once): `mono`, an npm monorepo of 500 and of 2,000 connected packages
# (bench/scale_mono.py: one git repository of two commits), and `shop`, 40 and 160 copies of the
# sample folder side by side in one git repository of two commits (the second adds a route to the
# first copy). Each command is stopped after TIMEOUT seconds (printed as "> TIMEOUT s"); each time is
# the median of REPEATS runs, or of one where it takes more than 2 s; the server is asked each route
# once (it keeps its answers: a second asking reads them).
# The budget (bench/README.md): every command within 3 x the scan of the same tree, or 2 s where
# that is more, and growing from the quarter size to the full size no faster than 1.5 x the scan.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TIRAVELON_BUILD_DIR:-$root/build-release}
dir=${TIRAVELON_SCALE_DIR:-/tmp/tiravelon-scale}
trees=${TREES:-"mono shop"}
limit=${TIMEOUT:-30}
repeats=${REPEATS:-3}
port=${TIRAVELON_BENCH_PORT:-7599}
bin=$build/tiravelon

# The stamp of what the trees are made from: a tree made from an older generator or sample is
# made again.
stamp=$( (cat "$root/bench/scale_mono.py"; cd "$root" && find examples/shop -type f -not -path '*/.tiravelon/*' -print0 \
  | LC_ALL=C sort -z | xargs -0 sha256sum) | sha256sum | cut -d' ' -f1)

commit_all() {  # commit_all DIR MESSAGE
  git -C "$1" add -A
  git -C "$1" -c user.email=bench@localhost -c user.name=bench commit -qm "$2"
}

make_shop() {  # make_shop DIR COPIES
  rm -rf "$1"
  mkdir -p "$1"
  for i in $(seq 1 "$2"); do cp -r "$root/examples/shop" "$1/shop$i"; done
  rm -rf "$1"/shop*/.tiravelon
  git -C "$1" init -q
  commit_all "$1" first
  printf '\nrouter.delete("/:id", async (req, res) => {\n  const upstream = await fetch(`${API_URL}/orders/${req.params.id}`, { method: "DELETE" });\n  res.status(upstream.status).end();\n});\n' \
    >>"$1/shop1/gateway/src/routes/orders.ts"
  commit_all "$1" second
}

if [ "$(cat "$dir/.complete" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "scale: making the trees in $dir" >&2
  python3 "$root/bench/scale_mono.py" 500 "$dir/mono-500"
  python3 "$root/bench/scale_mono.py" 2000 "$dir/mono-2000"
  make_shop "$dir/shop-40" 40
  make_shop "$dir/shop-160" 160
  echo "$stamp" >"$dir/.complete"
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tiravelon >/dev/null

out=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$out"
}
trap cleanup EXIT
results=$out/results.tsv  # tree size what ms status
: >"$results"

# Runs a command in the tree under the time limit and records its wall time in milliseconds, REPEATS
# times unless a run takes more than 2 s or fails; its output is left in $out/stdout.
timed() {  # timed TREE SIZE NAME COMMAND...
  local tree=$1 size=$2 name=$3 start end status code ms
  shift 3
  for _ in $(seq "$repeats"); do
    status=ok code=0
    start=${EPOCHREALTIME/./}
    (cd "$dir/$tree-$size" && timeout "$limit" "$@" >"$out/stdout" 2>"$out/err") || code=$?
    end=${EPOCHREALTIME/./}
    if [ "$code" -eq 124 ]; then
      status=timeout
    elif [ "$code" -ne 0 ]; then
      status=error
      echo "scale: $tree-$size $name ended with $code: $(tail -1 "$out/err")" >&2
    fi
    ms=$(((end - start) / 1000))
    echo -e "$tree\t$size\t$name\t$ms\t$status" >>"$results"
    if [ "$status" != ok ] || [ "$ms" -gt 2000 ]; then break; fi
  done
}

# The local server: from its start to its first map served, then each reading route's answer
# (`target`, `from`, `to` and `front_unit` are those of the tree).
served() {  # served TREE SIZE
  local tree=$1 size=$2 log=$out/serve-$1-$2.log start end waited=0 code
  : >"$log"  # emptied here, before the server starts, so that no earlier line is read as its own
  start=${EPOCHREALTIME/./}
  "$bin" serve --no-open --port "$port" "$dir/$tree-$size" 2>"$log" >/dev/null &
  server=$!
  until grep -q "carte servie" "$log"; do
    if ! kill -0 "$server" 2>/dev/null || [ "$waited" -ge $((limit * 50)) ]; then
      echo "scale: $tree-$size: the server served no map: $(tail -1 "$log")" >&2
      echo -e "$tree\t$size\tserve: first map\t$((limit * 1000))\ttimeout" >>"$results"
      kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; server=
      return
    fi
    sleep 0.02
    waited=$((waited + 1))
  done
  end=${EPOCHREALTIME/./}
  echo -e "$tree\t$size\tserve: first map\t$(((end - start) / 1000))\tok" >>"$results"
  local name route query status
  for name in graph insights report front impact path "path --possible" "diff HEAD~1"; do
    if [ "$name" = front ] && [ -z "$front_unit" ]; then
      echo "scale: $tree-$size: the server's front view left out (the command line's gave no unit)" >&2
      continue
    fi
    case $name in
      impact) route=/api/impact; query=(--data-urlencode "target=$target") ;;
      path) route=/api/path; query=(--data-urlencode "from=$from" --data-urlencode "to=$to" --data-urlencode mode=flux) ;;
      "path --possible") route=/api/path; query=(--data-urlencode "from=$from" --data-urlencode "to=$to") ;;
      "diff HEAD~1") route=/api/diff; query=(--data-urlencode base=HEAD~1) ;;
      front) route=/api/front; query=(--data-urlencode "unit=$front_unit") ;;
      *) route=/api/$name; query=() ;;
    esac
    start=${EPOCHREALTIME/./}
    code=$(curl -s -o /dev/null -w '%{http_code}' --max-time "$limit" -G "http://127.0.0.1:$port$route" "${query[@]}") || true
    end=${EPOCHREALTIME/./}
    status=ok
    if [ "$code" = 000 ]; then
      status=timeout
    elif [ "$code" != 200 ]; then
      status=error
      echo "scale: $tree-$size $route answered $code" >&2
    fi
    echo -e "$tree\t$size\tserve: $name\t$(((end - start) / 1000))\t$status" >>"$results"
  done
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
}

for kind in $trees; do
  for size in $(case $kind in mono) echo 500 2000 ;; shop) echo 40 160 ;; *) echo "scale: unknown tree $kind" >&2; exit 2 ;; esac); do
    tree=$dir/$kind-$size
    find "$tree" -type f -exec cat {} + >/dev/null  # warm the page cache for every run alike
    echo "== $kind-$size" >&2
    "$bin" scan "$tree" -o "$out/graph.json" >/dev/null 2>&1
    # A small guide of three deduced claims, the unit most depended on for the impact, and the two
    # ends of the first call between units for the paths.
    python3 - "$out/graph.json" "$out/guide.json" "$out/points" <<'PY'
import collections, json, sys
g = json.load(open(sys.argv[1]))
units = [n for n in g["nodes"] if n["type"] == "unit"]
json.dump({"schema": "tiravelon/guide@1", "claims": [
    {"id": f"c{i}", "kind": "deduced", "text": f"The unit `{u['name']}` exists.", "cites": [u["id"]]}
    for i, u in enumerate(units[:3])]}, open(sys.argv[2], "w"))
ids = {u["id"] for u in units}
used = collections.Counter(e["target"] for e in g["edges"] if e["type"] == "depends_on" and e["target"] in ids)
calls = sorted((e["source"], e["target"]) for e in g["edges"]
               if e["type"] == "calls" and e["source"] in ids and e["target"] in ids)
ends = calls[0] if calls else (units[0]["id"], units[-1]["id"])
with open(sys.argv[3], "w") as f:
    f.write("\n".join([used.most_common(1)[0][0] if used else units[0]["id"], *ends]) + "\n")
PY
    { read -r target; read -r from; read -r to; } <"$out/points"
    timed "$kind" "$size" "scan" "$bin" scan . -o "$out/scan.json"
    timed "$kind" "$size" "brief" "$bin" brief .
    timed "$kind" "$size" "verify" "$bin" verify "$out/guide.json" --path .
    timed "$kind" "$size" "front" "$bin" front --json --path .
    # The server shows the front end of one unit: the one the command line picked.
    front_unit=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["unit"])' "$out/stdout" 2>/dev/null || true)
    timed "$kind" "$size" "insights" "$bin" insights .
    timed "$kind" "$size" "report" "$bin" report . -o "$out/report.html"
    timed "$kind" "$size" "explain" "$bin" explain .
    timed "$kind" "$size" "impact" "$bin" impact "$target" --path .
    timed "$kind" "$size" "path" "$bin" path "$from" "$to" --path .
    timed "$kind" "$size" "path --possible" "$bin" path "$from" "$to" --possible --path .
    timed "$kind" "$size" "diff HEAD~1" "$bin" diff HEAD~1 --path .
    served "$kind" "$size"
  done
done

python3 - "$results" "$limit" <<'PY'
import collections, statistics, sys
limit = float(sys.argv[2]) * 1000
rows = collections.defaultdict(list)
status = {}
order = []
for line in open(sys.argv[1]):
    tree, size, what, ms, st = line.rstrip("\n").split("\t")
    key = (tree, int(size), what)
    rows[key].append(float(ms))
    status[key] = st if st != "ok" or key not in status else status[key]
    if (tree, what) not in order:
        order.append((tree, what))
def ms(key):
    return statistics.median(rows[key])
def shown(key):
    if status[key] == "timeout":
        return f"> {limit / 1000:.0f} s"
    return f"{ms(key):,.0f} ms" + (" (error)" if status[key] == "error" else "")
over = left = 0
for tree in dict.fromkeys(t for t, _ in order):
    small, full = sorted({s for (t, s, _) in rows if t == tree})
    scan_small, scan_full = ms((tree, small, "scan")), ms((tree, full, "scan"))
    scan_growth = scan_full / scan_small
    print(f"\n== {tree}: scan {scan_small:,.0f} ms at {small}, {scan_full:,.0f} ms at {full} ({scan_growth:.2f} x)")
    print(f"{'what':<24} {'at ' + str(small):>12} {'x scan':>7} {'at ' + str(full):>12} {'x scan':>7} {'growth':>7} {'/ scan':>7}  budget")
    for t, what in order:
        if t != tree or what == "scan":
            continue
        if (tree, small, what) not in rows or (tree, full, what) not in rows:
            print(f"{what:<24} left out at {small if (tree, small, what) not in rows else full}")
            left += 1
            continue
        a, b = ms((tree, small, what)), ms((tree, full, what))
        timed_out = "timeout" in (status[(tree, small, what)], status[(tree, full, what)])
        growth = b / a if a > 0 else float("inf")
        within = b <= max(3 * scan_full, 2000) and a <= max(3 * scan_small, 2000) and not timed_out
        grows = growth <= 1.5 * scan_growth and not timed_out
        verdict = "ok" if within and grows else ", ".join(
            ["time OVER"] * (not within) + ["growth OVER"] * (not grows))
        over += verdict != "ok"
        print(f"{what:<24} {shown((tree, small, what)):>12} {a / scan_small:>7.2f} {shown((tree, full, what)):>12} "
              f"{b / scan_full:>7.2f} {growth:>7.2f} {growth / scan_growth:>7.2f}  {verdict}")
print(f"\n{over} over the budget (3 x the scan or 2 s, growth at most 1.5 x the scan's), {left} left out")
PY
