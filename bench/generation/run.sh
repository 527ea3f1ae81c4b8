#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The report-generation benchmark in one run: installs the peers when missing
# (bench/setup.sh), builds bench_generation and colvane-run in Release in their own build
# folder, runs the whole-process side-by-side table (wholeprocess.py: colvane-run, the
# builder in process, the QPdfWriter, cairo PDF surface, ReportLab, PHP FPDF, PHP TCPDF and
# libharu peers and the single-pass floor, one core and every core, interleaved rounds, medians) and then every in-process measurement
# (fresh child processes, interleaved repetitions), and prints the tables.
#
#   bench/generation/run.sh [--whole-only] [--whole-rounds N] [--whole-records LIST]
#                           [bench_generation options]
#
#   --whole-only        only the whole-process table
#   --whole-rounds N    rounds of the whole-process table (default 3)
#   --whole-records L   record counts of the whole-process table (default 10000,100000;
#                       add 1000000 for the optional largest run)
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

"$root/bench/setup.sh"

whole_only=0
whole_rounds=3
whole_records=10000,100000
args=()
while (($#)); do
  case $1 in
    --whole-only) whole_only=1 ;;
    --whole-rounds) whole_rounds=$2; shift ;;
    --whole-records) whole_records=$2; shift ;;
    *) args+=("$1") ;;
  esac
  shift
done

for tool in cmake ninja /usr/bin/python3 pdfinfo php taskset; do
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

echo "== building bench_generation and colvane-run (Release) in $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_generation colvane-run bench_haru_peer bench_floor_peer -j "$jobs" >/dev/null
echo "== whole processes side by side (progress on stderr, table on stdout)" >&2
/usr/bin/python3 "$here/wholeprocess.py" --build "$build" --rounds "$whole_rounds" \
  --records "$whole_records"
echo
((whole_only)) && exit 0

build_and_run "$root" "$build" "Colvane as committed in $root"

