#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formats every tracked C++ file with the repository's .clang-format.
# Usage: scripts/format.sh           rewrite the files in place
#        scripts/format.sh --check   change nothing; list each file that differs, fail if any
# The formatter is pinned to clang-format-14 (Debian's clang-format-14), because another
# version formats some constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
  echo "format.sh: $formatter is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  differing=0
  for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    if ! "$formatter" --style=file "$f" | cmp -s - "$f"; then
      echo "not formatted: $f"
      differing=$((differing + 1))
    fi
  done
  if ((differing)); then
    echo "format.sh: $differing file(s) differ from .clang-format; run scripts/format.sh" >&2
    exit 1
  fi
  echo "format.sh: ${#files[@]} files formatted"
elif [ -z "${1:-}" ]; then
  "$formatter" --style=file -i "${files[@]}"
else
  echo "Usage: scripts/format.sh [--check]" >&2
  exit 2
fi
