#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every missing system package, then configures and builds one preset.
# Idempotent: a second run installs nothing and rebuilds only what changed.
# Usage: scripts/setup.sh [preset] [--tests] [--bench] [--packages-only] [--target T]...
# The build uses every core; CMAKE_BUILD_PARALLEL_LEVEL=N limits it to N jobs.
#   preset      "default" (the default), "sanitize" (ASan+UBSan) or "fuzz" (the libFuzzer
#               harnesses, built with clang-14, see scripts/fuzz.sh)
#   --tests     also install the packages that only the test suite needs
#   --bench     also install the packages that only the benchmarks need (bench/setup.sh)
#   --packages-only  install what is missing, then stop (no configure, no build)
#   --target T  build only T (and what it needs); without it, everything
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
with_tests=0
with_bench=0
packages_only=0
targets=()
while (($#)); do
  case "$1" in
    --tests) with_tests=1 ;;
    --bench) with_bench=1 ;;
    --packages-only) packages_only=1 ;;
    --target) targets+=("$2"); shift ;;
    *) preset="$1" ;;
  esac
  shift
done

# What building and running the library, colvane-run and the demo need.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 qt6-qpa-plugins libgl-dev
  libcups2-dev libharfbuzz-dev libdeflate-dev zlib1g-dev libzint-dev
  fonts-liberation fonts-dejavu-core
)
# What only the tests and the CI need: a private CUPS scheduler, a virtual X server with a
# window manager, PDF and image tools, the Python test runner, the Debian package checker,
# the benchmark's peer, the format and lint checkers, clang and libFuzzer for the fuzzers.
test_packages=(
  cups cups-client cups-bsd
  xvfb xauth openbox x11-utils poppler-utils qpdf imagemagick mupdf-tools zbar-tools dmtx-utils
  fonts-lohit-deva
  python3 python3-pytest python3-reportlab python3-venv python3-pip python3-setuptools
  lintian python3-pikepdf
  clang-format-14 clang-tidy-14
  clang-14 libclang-rt-14-dev llvm-14
)
# What only the benchmarks need: the peers (php-cli with php-fpdf and php-tcpdf,
# python3-reportlab, libhpdf-dev for the libharu peer), perf for profiles (linux-perf),
# taskset (util-linux), pdfinfo, pdftotext and pdfimages (poppler-utils), qpdf (bigpdf.py's
# check), and cairo with fontconfig and FreeType for the cairo PDF surface peer and the
# single-pass floor (found through pkg-config).
bench_packages=(
  php-cli php-fpdf php-tcpdf libhpdf-dev
  python3 python3-reportlab
  linux-perf util-linux poppler-utils qpdf
  libcairo2-dev libfontconfig-dev libfreetype-dev
)
((with_tests)) && packages+=("${test_packages[@]}")
((with_bench)) && packages+=("${bench_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
((packages_only)) && exit 0

# A configured build folder is built as it is: ninja runs cmake again by itself when a
# CMakeLists.txt or the presets changed, so a warm start skips the configure.
if [ ! -f "build/$preset/build.ninja" ] || [ ! -f "build/$preset/CMakeCache.txt" ]; then
  cmake --preset "$preset" >/dev/null
fi
if ((${#targets[@]})); then
  cmake --build --preset "$preset" --target "${targets[@]}"
else
  cmake --build --preset "$preset"
fi
