#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts the licence line `SPDX-License-Identifier: MIT` at the head of every first-party
# source file (C++, C, CMake, Python, shell), after a "#!" line where there is one.
# Usage: scripts/spdx.sh           add the line to each file that lacks it (idempotent)
#        scripts/spdx.sh --check   change nothing; list each file without it, fail if any
# The files are the tracked and the new untracked ones (git), or every file of those kinds
# outside build/ where the tree is no git checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

tag='SPDX-License-Identifier: MIT'
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "Usage: scripts/spdx.sh [--check]" >&2; exit 2 ;;
esac

list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard
  else
    find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||'
  fi
}

# The comment that carries the line in a file, by its kind; nothing for other files.
comment_for() {
  local f=$1
  case "$f" in
    tests/fuzz/corpus/* | tests/fuzz/crashes/*) return ;;
    include/colvane/colvane.h | *.c) echo "/* $tag */" ;;
    *.cpp | *.h | include/colvane/Colvane) echo "// $tag" ;;
    *.py | *.sh | *.cmake | *.cmake.in | CMakeLists.txt | */CMakeLists.txt) echo "# $tag" ;;
    *)
      # Extensionless scripts: shell or Python by their "#!" line.
      if [ -f "$f" ] && head -n1 "$f" | grep -Eq '^#!.*(sh|bash|python3?)$'; then
        echo "# $tag"
      fi
      ;;
  esac
}

missing=0
while IFS= read -r f; do
  [ -f "$f" ] && [ ! -L "$f" ] || continue
  line=$(comment_for "$f")
  [ -n "$line" ] || continue
  # Present already: in the first three lines (after a "#!" line and an encoding line).
  if head -n3 "$f" | grep -Eq "^(#|//|/\\*) $tag( \\*/)?\$"; then
    continue
  fi
  if ((check)); then
    echo "no licence line: $f"
    missing=$((missing + 1))
    continue
  fi
  tmp=$(mktemp "$f.spdx.XXXXXX")
  if head -n1 "$f" | grep -q '^#!'; then
    { head -n1 "$f"; echo "$line"; tail -n +2 "$f"; } >"$tmp"
  else
    { echo "$line"; cat "$f"; } >"$tmp"
  fi
  chmod --reference="$f" "$tmp"
  mv "$tmp" "$f"
  echo "added: $f"
done < <(list_files)

if ((check)); then
  if ((missing)); then
    echo "spdx.sh: $missing file(s) without \"$tag\"; run scripts/spdx.sh" >&2
    exit 1
  fi
  echo "spdx.sh: every source file carries \"$tag\""
fi
