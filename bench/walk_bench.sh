#!/usr/bin/env bash
# Times the scan's file walk (repository search, parallel ignore-aware walk, read, BLAKE3, text
# test) over a large dependency tree, next to standard tools doing the same listing and hashing.
#
#   bench/walk_bench.sh            # prepares /tmp/tiravelon-bench once, then measures
#   TIRAVELON_BENCH_DIR=/some/dir bench/walk_bench.sh
#
# The tree is the node_modules folder of a few large npm packages, installed without running
# their scripts. The walk starts at that folder itself (a root is never filtered), so only the
# nested node_modules folders are left out, as the comparison commands leave them out too.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TIRAVELON_BUILD_DIR:-$root/build}
dir=${TIRAVELON_BENCH_DIR:-/tmp/tiravelon-bench}
tree=$dir/node_modules

if [ ! -d "$tree/@mui/icons-material" ]; then
  echo "walk_bench: installing the benchmark tree into $dir" >&2
  mkdir -p "$dir"
  (cd "$dir" && [ -f package.json ] || echo '{"name":"tiravelon-bench","private":true}' >"$dir/package.json")
  (cd "$dir" && npm install --ignore-scripts --no-audit --no-fund --loglevel=error \
    typescript @angular/core @angular/compiler aws-sdk rxjs lodash @types/node monaco-editor \
    @mui/material @mui/icons-material >/dev/null)
fi

cmake --build "$build" --target walk_bench >/dev/null

# The folders the walk never enters, left out by the comparison commands too (as shell text).
names="node_modules bower_components vendor venv .venv .tox __pycache__ .git .tiravelon"
prune="-mindepth 1 \\( -type d \\( -false"
for n in $names; do prune+=" -o -name $n"; done
prune+=" \\) -prune \\)"
jobs=$(nproc)
[ "$jobs" -gt 12 ] && jobs=12

files=$(eval "find '$tree' $prune -o -type f -print" | wc -l)
size=$(eval "find '$tree' $prune -o -type f -printf '%s\n'" | awk '{s+=$1} END {printf "%.1f", s/1048576}')
echo "tree: $tree ($files files, $size MiB by find; ignore files may leave a few out of the walk)"
find "$tree" -type f >/dev/null  # warm the page cache for everyone alike

echo
echo "== tiravelon walk_files (find_repos + walk + BLAKE3 + text test, $jobs threads at most)"
TIRAVELON_BENCH_TREE=$tree "$build/bench/walk_bench" --benchmark_counters_tabular=true

echo
echo "== comparison over the same tree"
list_hash="find '$tree' $prune -o -type f -print0 | xargs -0 -P $jobs -n 512 b3sum >/dev/null"
cmds=()
if command -v rg >/dev/null; then
  cmds+=("rg --files --hidden --no-ignore-global -j $jobs '$tree' >/dev/null")
  # The yardstick: listing plus reading every file once.
  cmds+=("rg --files --hidden --no-ignore-global -j $jobs -0 '$tree' | xargs -0 -P $jobs -n 512 cat >/dev/null")
fi
cmds+=("find '$tree' $prune -o -type f -print >/dev/null")
command -v b3sum >/dev/null && cmds+=("$list_hash")
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs 5 --style basic "${cmds[@]}"
else
  for c in "${cmds[@]}"; do
    echo "$c"
    /usr/bin/time -f '  %e s' bash -c "$c"
  done
fi
