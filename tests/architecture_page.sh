#!/usr/bin/env bash
# Checks the contributor page ARCHITECTURE.md against the tree it describes: every repository
# path it quotes (in backquotes, or as a link target) exists, every folder of src/ is named, and
# the README links to the page. Usage: tests/architecture_page.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
page=$root/ARCHITECTURE.md
failed=0
fail() {
  echo "ARCHITECTURE.md: $*" >&2
  failed=1
}

[ -f "$page" ] || { echo "no ARCHITECTURE.md in $root" >&2; exit 1; }

# A quoted text is a repository path when it holds a '/' and only the characters of this tree's
# file names (a '*' for a glob); "<target>/…", ids and URLs hold other characters and are left.
quoted=$(grep -o '`[^`]*`' "$page" | tr -d '`' || true)
linked=$(grep -oE '\]\([^)]*\)' "$page" | sed -E 's/^\]\(//; s/\)$//; s/#.*//' | grep -vE '^[a-z]+:' || true)
checked=0
while IFS= read -r path; do
  [ -n "$path" ] || continue
  [[ $path == */* && $path =~ ^[A-Za-z0-9_][A-Za-z0-9_.*/-]*$ ]] || continue
  checked=$((checked + 1))
  if [[ $path == *'*'* ]]; then
    compgen -G "$root/$path" >/dev/null || fail "no file matches \`$path\`"
  elif [[ $path == */ ]]; then
    [ -d "$root/$path" ] || fail "no folder \`$path\`"
  else
    [ -e "$root/$path" ] || fail "no file or folder \`$path\`"
  fi
done < <(printf '%s\n%s\n' "$quoted" "$linked" | sort -u)
[ "$checked" -gt 0 ] || fail "quotes no path at all"

for dir in "$root"/src/*/; do
  name=$(basename "$dir")
  grep -qF "\`src/$name/\`" "$page" || fail "does not name the folder \`src/$name/\`"
done

grep -qE '\]\((\./)?ARCHITECTURE\.md\)' "$root/README.md" || {
  echo "README.md: no link to ARCHITECTURE.md" >&2
  failed=1
}

exit "$failed"
