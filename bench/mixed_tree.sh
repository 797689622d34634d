#!/usr/bin/env bash
# Builds a large tree of real code in several languages (once, outside the repository) and times
# over it, in one run: the bare tree-sitter parse of exactly the files the scan parses, the parse
# phase of each language beside its bare parse, the whole scan with its phase times and peak
# memory, and two scans in one process (cold, then the rescan a long-lived server makes).
#
#   bench/mixed_tree.sh                       # tree in /tmp/tiravelon-mixed, Release build in build-release
#   TIRAVELON_MIXED_DIR=/x TIRAVELON_BUILD_DIR=/y REPEATS=5 bench/mixed_tree.sh
#
# The tree: npm packages (exact versions) lifted out of node_modules, the JDK's java.base,
# java.net.http, java.sql and java.logging sources (Debian's openjdk-17-source), Go's standard
# library (golang-1.19-src) and Python's (/usr/lib/python3.11).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TIRAVELON_BUILD_DIR:-$root/build-release}
dir=${TIRAVELON_MIXED_DIR:-/tmp/tiravelon-mixed}
repeats=${REPEATS:-5}
tree=$dir/tree

packages=(typescript@7.1.2 rxjs@7.8.2 lodash@4.18.1 @angular/core@21.2.28 three@0.188.0
  @babel/core@7.29.21 webpack@5.114.5 eslint@10.17.0 express@5.3.0 react@19.3.1 vue@3.5.48
  @nestjs/core@12.7.0 axios@1.23.0 prettier@3.10.3 date-fns@4.4.0 zod@4.6.7 graphql@17.2.0)
jdk_modules=(java.base java.net.http java.sql java.logging)

need_deb() {
  if ! dpkg -s "$1" >/dev/null 2>&1; then
    echo "mixed_tree: installing $1" >&2
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$1" >/dev/null
  fi
}

if [ ! -f "$tree/.complete" ]; then
  need_deb openjdk-17-source
  need_deb golang-1.19-src
  need_deb time
  rm -rf "$tree"
  mkdir -p "$dir/npm" "$tree/npm" "$tree/jdk"
  echo '{"name":"tiravelon-mixed","private":true}' >"$dir/npm/package.json"
  echo "mixed_tree: installing ${#packages[@]} npm packages into $dir/npm" >&2
  (cd "$dir/npm" && npm install --ignore-scripts --no-audit --no-fund --save-exact --loglevel=error \
    "${packages[@]}" >/dev/null)
  for p in "${packages[@]}"; do
    name=${p%@*}
    mkdir -p "$tree/npm/$(dirname "$name")"
    cp -r "$dir/npm/node_modules/$name" "$tree/npm/$name"
  done
  src_zip=/usr/lib/jvm/openjdk-17/lib/src.zip
  for m in "${jdk_modules[@]}"; do
    (cd "$tree/jdk" && unzip -q -o "$src_zip" "$m/*")
  done
  go_src=/usr/share/go-1.19/src
  [ -d "$go_src" ] || go_src=/usr/lib/go-1.19/src
  cp -r "$go_src" "$tree/go"
  cp -r /usr/lib/python3.11 "$tree/python"
  touch "$tree/.complete"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tiravelon mixed_scan >/dev/null
find "$tree" -type f -exec cat {} + >/dev/null  # warm the page cache for every run alike

echo "== repository search and walk before the parse (medians of 5)"
"$build/bench/mixed_scan" walk "$tree" 5

echo
echo "== bare parse and parse phase of the scan's files (medians of $repeats)"
"$build/bench/mixed_scan" parse "$tree" "$repeats"

echo
echo "== bare parse and whole scan, alternating, $repeats runs each (TIRAVELON_TIMING, /usr/bin/time -v)"
out=$(mktemp -d)
for r in $(seq "$repeats"); do
  "$build/bench/mixed_scan" bare "$tree" >>"$out/bare.txt"
  TIRAVELON_TIMING=1 /usr/bin/time -v "$build/tiravelon" scan "$tree" -o "$out/graph.json" \
    >/dev/null 2>"$out/run$r.txt" || { cat "$out/run$r.txt" >&2; exit 1; }
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; printf "%.0f", s*1000}' "$out/run$r.txt")
  cpu=$(awk -F': ' '/User time/ {u=$2} /System time/ {s=$2} END {printf "%.0f", (u+s)*1000}' "$out/run$r.txt")
  rss=$(awk -F': ' '/Maximum resident/ {printf "%.0f", $2/1024}' "$out/run$r.txt")
  echo "scan $wall $cpu $rss" >>"$out/scan.txt"
  echo "run $r: $(tail -1 "$out/bare.txt" | awk '{printf "bare parse %s ms (cpu %s)", $2, $3}'), whole scan $wall ms (cpu $cpu), peak $rss MiB"
done
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
bw=$(awk '{print $2}' "$out/bare.txt" | median); bc=$(awk '{print $3}' "$out/bare.txt" | median)
sw=$(awk '{print $2}' "$out/scan.txt" | median); sc=$(awk '{print $3}' "$out/scan.txt" | median)
pk=$(awk '{print $4}' "$out/scan.txt" | median)
bytes=$(du -sb --exclude=node_modules "$tree" | cut -f1)
echo "medians: bare parse $bw ms (cpu $bc), whole scan $sw ms (cpu $sc): $(awk -v a="$sw" -v b="$bw" 'BEGIN {printf "%.2f", a/b}') x wall," \
  "$(awk -v a="$sc" -v b="$bc" 'BEGIN {printf "%.2f", a/b}') x cpu; peak $pk MiB (budget $(awk -v b="$bytes" 'BEGIN {printf "%.0f", 3*b/1048576+300}') MiB)"
echo "phase times of the last run (ms since the scan started):"
grep -E '^ +[^ ].*: [0-9]+ ms' "$out/run$repeats.txt" | grep -v -E 'Elapsed|time' || true
rm -rf "$out"

echo
echo "== two scans in one process"
"$build/bench/mixed_scan" rescan "$tree"
