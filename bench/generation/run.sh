#!/usr/bin/env bash
# The report-generation benchmark in one run: builds bench_generation in Release in its own
# build folder, runs every measurement (fresh child processes, interleaved repetitions, the
# ReportLab peer beside it) and prints the table of medians.
#
#   bench/generation/run.sh [--proposed] [bench_generation options]
#
#   --proposed   afterwards, the same suite on a copy of the tree with the fixes of
#                bench/generation/proposed/*.patch applied (the builder's method dispatch and
#                a compact page queue), built in its own folder
#   options      --reps N (runs up to 10,000 records, default 5), --large-reps N (100,000,
#                default 3), --big-reps N (1,000,000, default 1), --threads N (parallel
#                prototype, default all cores), --quick (every size divided by 10)
#
# Build folder: $BENCH_GENERATION_BUILD, default <tree>/build-bench-release. Every child's
# result is kept as JSON lines in <build folder>/bench-generation-results.jsonl.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCH_GENERATION_BUILD:-$root/build-bench-release}
jobs=${BENCH_GENERATION_JOBS:-6}

proposed=0
args=()
for a in "$@"; do
  if [[ $a == --proposed ]]; then proposed=1; else args+=("$a"); fi
done

for tool in cmake ninja /usr/bin/python3 pdfinfo; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
/usr/bin/python3 -c 'import reportlab' 2>/dev/null \
  || { echo "run.sh: /usr/bin/python3 has no reportlab (python3-reportlab)" >&2; exit 2; }

build_and_run() { # <source tree> <build folder> <title>
  local src=$1 dir=$2 title=$3
  echo "== $title: building bench_generation (Release) in $dir" >&2
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir" --target bench_generation -j "$jobs" >/dev/null
  echo "== $title: running (progress on stderr, table on stdout)" >&2
  echo "# $title"
  echo
  "$dir/bench/generation/bench_generation" --json "$dir/bench-generation-results.jsonl" "${args[@]}"
}

build_and_run "$root" "$build" "Colvane as committed in $root"

if ((proposed)); then
  copy="$build-proposed"
  rm -rf "$copy/src"
  mkdir -p "$copy/src"
  (cd "$root" && tar --exclude='./build*' --exclude='./.git' -cf - .) | (cd "$copy/src" && tar xf -)
  for p in "$here"/proposed/*.patch; do
    if ! patch -d "$copy/src" -p1 --quiet --forward <"$p"; then
      echo "run.sh: $(basename "$p") no longer applies to the tree; the fix it describes may already be in" >&2
      exit 1
    fi
  done
  echo
  build_and_run "$copy/src" "$copy/build" "Colvane with bench/generation/proposed/*.patch"
fi
