#!/usr/bin/env bash
# The main job until the Python module exists: installs the packages, builds, then opens a real
# PDF and prints its page count, encryption flag, object count, catalog, decoded byte totals and
# the geometry of every page.   tools/run_main.sh [FILE.pdf]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target kor_pdfinfo
FILE=${1:-${KORVANE_CORPUS_DIR:-../shared/corpus}/real/pypdf-pdflatex-4-pages_pdflatex-4-pages.pdf}
"$BUILD_DIR/kor_pdfinfo" --decode --geometry "$FILE"
