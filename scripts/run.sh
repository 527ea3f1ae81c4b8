#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Set up (packages, build of the demo program and colvane-run only) and start the program
# in the current folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" default --target colvane_demo --target colvane-run
exec "$here/build/default/app/colvane" "$@"
