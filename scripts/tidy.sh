#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs clang-tidy (pinned to clang-tidy-14, with the repository's .clang-tidy) over every
# first-party source file in build/default/compile_commands.json: the sources and tests,
# not Qt's generated moc and resource files. Fails when there is any finding.
# Usage: scripts/tidy.sh [FILE-REGEX]   (default: every first-party file; -j8)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
database="build/default/compile_commands.json"
if ! command -v clang-tidy-14 >/dev/null || ! command -v run-clang-tidy-14 >/dev/null; then
  echo "tidy.sh: clang-tidy-14 is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi
if [ ! -f "$database" ]; then
  echo "tidy.sh: $database is missing; run scripts/setup.sh first" >&2
  exit 2
fi
files="${1:-^$root/(platform|engine|printing|ui|report|preview|app|tools|forms|tests|bench)/.*\.cpp$}"
log="build/default/tidy.log" # kept for reading; colour codes stripped
run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p build/default -j 8 -quiet "$files" 2>&1 |
  sed 's/\x1b\[[0-9;]*m//g' >"$log" || true
findings="$(grep -E '^/.*: (warning|error): ' "$log" | sort -u || true)"
if [ -n "$findings" ]; then
  grep -vE '^(clang-tidy-14 |[0-9]+ warnings? generated|Suppressed [0-9]+ warnings|Use -header-filter|Enabled checks:|Running clang-tidy)' "$log" | grep -v '^$' || true
  echo "tidy.sh: $(printf '%s\n' "$findings" | wc -l) finding(s)" >&2
  exit 1
fi
echo "tidy.sh: no findings"
