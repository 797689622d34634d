#!/usr/bin/env bash
# `tiravelon … | head`: when the reader of standard output goes away early, the command ends with
# the status it would have had otherwise (0, or 1 for a guide that `verify` rejects) and says
# nothing on standard error. Each command runs many times into a reader that stops after one byte
# (`head -c 1`) and into one that reads nothing (`true`), since whether the write meets the closed
# pipe depends on timing. Usage: tests/closed_pipe.sh BIN SOURCE_DIR
set -uo pipefail
bin=$1; target=$2/examples/shop
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
err=$work/err
failed=0
check() {  # check STATUS READER ARGS…: runs `BIN ARGS… | READER` 25 times
  local expected=$1 reader=$2 status
  shift 2
  for _ in $(seq 25); do
    "$bin" "$@" 2>"$err" | $reader >/dev/null
    status=${PIPESTATUS[0]}
    if [ "$status" -ne "$expected" ] || [ -s "$err" ]; then
      echo "tiravelon $* | $reader: status $status (expected $expected), standard error: $(cat "$err")" >&2
      failed=1
      return
    fi
  done
}
# A guide of claims the map rejects, whose report (over 100 KB) is larger than a pipe holds.
rejected=$work/rejected.claims.json
{
  printf '{"schema": "tiravelon/guide@1", "claims": ['
  for i in $(seq 1000); do
    [ "$i" -gt 1 ] && printf ','
    printf '{"id": "web-database-%d", "kind": "deduced", "text": "The front end `web` reads `postgres` directly.", ' "$i"
    printf '"cites": ["unit:shop:web"], "relations": [{"from": "unit:shop:web", "verb": "uses", "to": "postgres"}]}'
  done
  printf ']}\n'
} >"$rejected"
for reader in "head -c 1" "true"; do
  check 0 "$reader" insights "$target"
  check 0 "$reader" insights "$target" --json
  check 0 "$reader" explain "$target"
  check 1 "$reader" verify "$rejected" --path "$target"
done
exit "$failed"
