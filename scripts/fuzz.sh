#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz preset (clang-14, libFuzzer, ASan + UBSan), replays every seed corpus and
# every kept crash input of each harness, then fuzzes every harness for a fixed time, all at
# once (each harness is one process). A crash fails the script; libFuzzer's input is left in
# build/fuzz/artifacts/<name>/ to be kept in tests/fuzz/crashes/<name>/ with the fix.
# Usage: scripts/fuzz.sh [seconds per harness]   (default 30; 0 replays only)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
"$here/scripts/setup.sh" fuzz
cd "$here"

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

# The harnesses of the tree (a program left in the build folder by a removed harness is not).
harnesses=()
for source in tests/fuzz/fuzz_*.cpp; do
  file="$here/build/fuzz/tests/fuzz/$(basename "$source" .cpp)"
  [ -f "$file" ] && [ -x "$file" ] && harnesses+=("$file")
done
# The kept input folders of a harness that exist (libFuzzer stops at a missing one).
inputs() {
  local dir
  for dir in "$here/tests/fuzz/corpus/$1" "$here/tests/fuzz/crashes/$1"; do
    [ -d "$dir" ] && echo "$dir"
  done
}
((${#harnesses[@]})) || { echo "fuzz.sh: no harness was built" >&2; exit 1; }
status=0
for harness in "${harnesses[@]}"; do
  name="${harness##*/fuzz_}"
  echo "== replay $name"
  mapfile -t kept < <(inputs "$name")
  if ! "$harness" -runs=0 "${kept[@]}" >"build/fuzz/replay-$name.log" 2>&1; then
    tail -40 "build/fuzz/replay-$name.log"
    echo "fuzz.sh: replaying the inputs of $name failed" >&2
    status=1
  fi
done
((status == 0)) || exit "$status"
((seconds > 0)) || exit 0

pids=()
for harness in "${harnesses[@]}"; do
  name="${harness##*/fuzz_}"
  # Absolute paths: a harness may change its current folder.
  work="$here/build/fuzz/work/$name" artifacts="$here/build/fuzz/artifacts/$name"
  rm -rf "$work" && mkdir -p "$work" "$artifacts"
  # New inputs go to the scratch folder; the kept folders are only read.
  "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$work" $(inputs "$name") >"build/fuzz/fuzz-$name.log" 2>&1 &
  pids+=("$!:$name")
done
for entry in "${pids[@]}"; do
  pid="${entry%%:*}" name="${entry#*:}"
  if wait "$pid"; then
    echo "== fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
      "build/fuzz/fuzz-$name.log" | grep -o '[0-9]*$') runs in ${seconds} s, no failure"
  else
    tail -60 "build/fuzz/fuzz-$name.log"
    echo "fuzz.sh: $name failed; the input is in build/fuzz/artifacts/$name/" >&2
    status=1
  fi
done
exit "$status"
