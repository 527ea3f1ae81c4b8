#!/usr/bin/env bash
# Regenerates the screenshots in docs/ under a virtual X server (Xvfb, 1920 x 1080, 24 bit).
# Usage: docs/screenshots.sh [build-dir]   (default: build/default, where scripts/setup.sh
# builds). Needs xvfb-run (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
screen="-screen 0 1920x1080x24"

# --- Preview: a 12-page report in a 3 x 2 grid, page 1 at Page Width, the find bar, Save as PDF
cmake --build "$build" --target preview_screenshots
xvfb-run -a -s "$screen" "$build/bench/preview/preview_screenshots" docs

# --- The demonstration program: the browse window, the printer selection, the preview of ----
# --- each demo report and each printed page, printed through a private CUPS scheduler -------
cmake --build "$build" --target demo_screenshots
xvfb-run -a -s "-screen 0 1280x900x24" "$build/tests/e2e/demo_screenshots" docs
