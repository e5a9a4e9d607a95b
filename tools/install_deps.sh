#!/usr/bin/env bash
# Installs every Debian package that building and testing korvane_core needs.
# This list is the single place where the project's packages are named.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang-14 libclang-rt-14-dev llvm-14
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libfreetype-dev libharfbuzz-dev libmupdf-dev
  libjbig2dec0-dev libopenjp2-7-dev libgumbo-dev libmujs-dev
  nlohmann-json3-dev pybind11-dev
  python3-dev python3-pytest python3-fonttools
  qpdf poppler-utils python3-fitz python3-reportlab
  fonts-urw-base35 fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra
  icc-profiles-free colord-data
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
