#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Regenerates the screenshots in docs/screenshots/ under a virtual X server (Xvfb, 24 bit)
# with a window manager (openbox), so that dialogs show the title bar a person sees.
# Usage: docs/screenshots.sh [build-dir]   (default: build/default, where scripts/setup.sh
# builds). Needs xvfb-run, openbox and xprop (scripts/setup.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$0")/.."

# Runs "$@" on the virtual display with openbox managing its windows.
with_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  local wm=$!
  local tries=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    if ((tries > 100)); then
      echo "openbox did not start" >&2
      kill "$wm" 2>/dev/null || true
      return 1
    fi
    sleep 0.1
  done
  sleep 1 # openbox announces itself before it manages new windows
  local status=0
  "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  return "$status"
}
if [ "${1:-}" = "--with-window-manager" ]; then # inside xvfb-run, see below
  shift
  with_window_manager "$@"
  exit
fi
build="${1:-build/default}"

# --- Preview: a 12-page report in a 3 x 2 grid, page 1 at Page Width, the two dialogs, the
# --- find bar and the Save as PDF dialog -----------------------------------------------------
cmake --build "$build" --target preview_screenshots
xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$here" --with-window-manager "$build/bench/preview/preview_screenshots" docs/screenshots

# --- The demonstration program: the browse window, the printer selection, the preview of ----
# --- each demo report and each printed page, printed through a private CUPS scheduler -------
cmake --build "$build" --target demo_screenshots
xvfb-run -a -s "-screen 0 1280x900x24" \
  "$here" --with-window-manager "$build/tests/e2e/demo_screenshots" docs/screenshots
