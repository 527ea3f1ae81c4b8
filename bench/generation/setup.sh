#!/usr/bin/env bash
# Installs what the generation benchmark's peers need (Debian packages): PHP FPDF, ReportLab,
# taskset, poppler's pdfinfo, perf for profiles.
set -euo pipefail
packages=(php-cli php-fpdf python3-reportlab util-linux poppler-utils linux-perf)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
