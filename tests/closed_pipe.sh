#!/usr/bin/env bash
# `tiravelon … | head`: when the reader of standard output goes away early, the command ends with
# status 0 and says nothing on standard error. Each command runs many times into a reader that
# stops after one byte (`head -c 1`) and into one that reads nothing (`true`), since whether the
# write meets the closed pipe depends on timing. Usage: tests/closed_pipe.sh BIN SOURCE_DIR
set -uo pipefail
bin=$1; target=$2/examples/shop
err=$(mktemp)
trap 'rm -f "$err"' EXIT
failed=0
check() {  # check READER ARGS…: runs `BIN ARGS… | READER` 25 times
  local reader=$1 status
  shift
  for _ in $(seq 25); do
    "$bin" "$@" 2>"$err" | $reader >/dev/null
    status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ] || [ -s "$err" ]; then
      echo "tiravelon $* | $reader: status $status, standard error: $(cat "$err")" >&2
      failed=1
      return
    fi
  done
}
for reader in "head -c 1" "true"; do
  check "$reader" insights "$target"
  check "$reader" insights "$target" --json
  check "$reader" explain "$target"
done
exit "$failed"
