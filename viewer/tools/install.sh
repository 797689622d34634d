#!/bin/sh
# Installs the viewer's npm packages from the lock file, unless they already match it; from the
# local npm cache when it holds them.
set -eu
cd "$(dirname "$0")/.."
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --prefer-offline --no-audit --no-fund --loglevel=error >/dev/null
fi
