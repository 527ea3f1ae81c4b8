#!/usr/bin/env bash
# Installs what the benchmarks need beyond scripts/setup.sh when it is missing: the peers
# (php-cli and php-fpdf, python3-reportlab), perf for profiles (linux-perf), taskset
# (util-linux), pdfinfo, pdftotext and pdfimages (poppler-utils), qpdf (bigpdf.py's check), the
# embedded face (fonts-liberation), and cairo with fontconfig and FreeType for the cairo PDF
# surface peer (libcairo2-dev, libfontconfig-dev, libfreetype-dev, found through pkg-config).
# Idempotent: a second run installs nothing. Called by bench/generation/run.sh.
set -euo pipefail

packages=(
  php-cli php-fpdf
  python3 python3-reportlab
  linux-perf util-linux poppler-utils qpdf fonts-liberation
  libcairo2-dev libfontconfig-dev libfreetype-dev pkg-config
  cmake ninja-build
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "bench/setup.sh: installing ${missing[*]}" >&2
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
