#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the benchmarks need when it is missing: scripts/setup.sh's packages and its
# bench_packages (the peers, perf, taskset, the PDF tools, cairo). Idempotent: a second run
# installs nothing. Called by bench/generation/run.sh.
set -euo pipefail
exec "$(dirname "$0")/../scripts/setup.sh" --bench --packages-only
