#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Set up (packages, the test-only ones included, and the whole build) and run the test suite.
# Usage: scripts/test.sh [preset]   (default: "default")
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-default}"
"$here/scripts/setup.sh" "$preset" --tests
cd "$here"
ctest --preset "$preset"
