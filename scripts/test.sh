#!/usr/bin/env bash
# Set up (packages, build) and run the whole test suite.
# Usage: scripts/test.sh [preset]   (default: "default")
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-default}"
"$here/scripts/setup.sh" "$preset"
cd "$here"
ctest --preset "$preset"
