#!/usr/bin/env bash
# Prepares the checkout of every source of sources.toml under .cache/<name>.
#
# A source whose url starts with "local:" is a project of this folder (the rest of the url is its
# path here), copied afresh. Any other url is a Git repository: it is fetched at the source's
# commit, which must be a full 40-digit commit id (the url an https:// address), and the commit checked out is verified against
# it. Git is always run directly with its arguments, never through a shell.
set -euo pipefail
corpus=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache="$corpus/.cache"
mkdir -p "$cache"

# One "name<TAB>url<TAB>commit" line per [[source]] table, in file order.
sources() {
  awk '
    function value(line) { sub(/^[^=]*=[ \t]*"/, "", line); sub(/".*$/, "", line); return line }
    function flush() { if (name != "" || url != "") print name "\t" url "\t" commit; name = url = commit = "" }
    /^\[\[source\]\]/ { flush(); next }
    /^[ \t]*name[ \t]*=/ { name = value($0) }
    /^[ \t]*url[ \t]*=/ { url = value($0) }
    /^[ \t]*commit[ \t]*=/ { commit = value($0) }
    END { flush() }
  ' "$corpus/sources.toml"
}

while IFS=$'\t' read -r name url commit; do
  # A name is one plain folder name: nothing that could reach outside the cache.
  if [[ -z "$name" || "$name" == *"/"* || "$name" == "." || "$name" == ".." ]]; then
    echo "fetch.sh: nom de source refusé : « $name »" >&2
    exit 1
  fi
  dest="$cache/$name"
  rm -rf -- "$dest"
  if [[ "$url" == local:* ]]; then
    rel=${url#local:}
    # A project of this folder: a relative path that does not climb out of it.
    if [[ -z "$rel" || "$rel" == /* || "/$rel/" == *"/../"* ]]; then
      echo "fetch.sh: $name : chemin local refusé : $rel" >&2
      exit 1
    fi
    src="$corpus/$rel"
    [[ -d "$src" ]] || { echo "fetch.sh: projet introuvable : $src" >&2; exit 1; }
    cp -R -- "$src" "$dest"
  else
    # Only plain HTTPS remotes: no transport that would run a command or read a local path.
    if [[ "$url" != https://* ]]; then
      echo "fetch.sh: $name : seules les adresses https:// sont acceptées : $url" >&2
      exit 1
    fi
    if [[ ! "$commit" =~ ^[0-9a-f]{40}$ ]]; then
      echo "fetch.sh: $name : commit attendu sous sa forme complète (40 chiffres hexadécimaux) : $commit" >&2
      exit 1
    fi
    git init --quiet -- "$dest"
    git -C "$dest" remote add origin -- "$url"
    git -C "$dest" fetch --quiet --depth 1 origin -- "$commit"
    git -C "$dest" checkout --quiet --detach FETCH_HEAD
    got=$(git -C "$dest" rev-parse HEAD)
    if [[ "$got" != "$commit" ]]; then
      echo "fetch.sh: $name : commit $got reçu au lieu de $commit" >&2
      rm -rf -- "$dest"
      exit 1
    fi
  fi
  echo "fetch.sh: $name → $dest"
done < <(sources)
