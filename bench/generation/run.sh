#!/usr/bin/env bash
# The report-generation benchmark in one run: builds bench_generation in Release in its own
# build folder, runs every measurement (fresh child processes, interleaved repetitions, the
# ReportLab peer beside it) and prints the table of medians.
#
#   bench/generation/run.sh [bench_generation options]
#
#   options      --reps N (runs up to 10,000 records, default 5), --large-reps N (100,000,
#                default 3), --big-reps N (1,000,000, default 1), --threads N
#                (COLVANE_PDF_THREADS of the multi-thread flushes, default unset: every
#                core), --quick (every size divided by 10)
#
# Build folder: $BENCH_GENERATION_BUILD, default <tree>/build-bench-release. Every child's
# result is kept as JSON lines in <build folder>/bench-generation-results.jsonl.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCH_GENERATION_BUILD:-$root/build-bench-release}
jobs=${BENCH_GENERATION_JOBS:-6}

args=("$@")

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
  "$dir/bench/generation/bench_generation" --json "$dir/bench-generation-results.jsonl" ${args[@]+"${args[@]}"}
}

build_and_run "$root" "$build" "Colvane as committed in $root"

