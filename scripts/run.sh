#!/usr/bin/env bash
# Set up (packages, build) and start the program in the current folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" default
exec "$here/build/default/app/colvane"
