#!/usr/bin/env bash
# The Oracle texts checked without an Oracle server (check.js says what is checked). The PL/SQL
# grammar comes from the npm registry at the versions package-lock.json pins, installed once into a
# cache folder named after the lock file (CF_ORACLE_GRAMMAR_DIR, default ~/.cache/kavro/oracle-grammar)
# and shared by every build and worktree of the machine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=${CF_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
command -v node >/dev/null && command -v npm >/dev/null ||
  { echo "FAIL: node and npm are missing (scripts/deps installs them)" >&2; exit 1; }
base=${CF_ORACLE_GRAMMAR_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kavro/oracle-grammar}
cache=$base/$(sha256sum "$here/package-lock.json" | cut -c1-16)
if [ ! -f "$cache/pronto" ]; then
  mkdir -p "$base"
  (
    flock 9
    if [ ! -f "$cache/pronto" ]; then
      tmp=$(mktemp -d "$base/install.XXXXXX")
      cp "$here/package.json" "$here/package-lock.json" "$tmp/"
      (cd "$tmp" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null) ||
        { rm -rf "$tmp"; echo "FAIL: npm ci of the PL/SQL grammar failed" >&2; exit 1; }
      rm -rf "$cache" && mv "$tmp" "$cache" && touch "$cache/pronto"
    fi
  ) 9>"$base/.lock"
fi
exec node --allow-natives-syntax "$here/check.js" --grammar "$cache/node_modules" --source "$src"
