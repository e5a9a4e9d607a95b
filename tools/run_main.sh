#!/usr/bin/env bash
# The main job: installs the packages, builds the extension module for CPython 3.12 and 3.11,
# checks that each imports under its interpreter, then prints a real PDF's text and layout
# summary through korvane_core (page count; for the first pages their block, line and span
# counts and their plain text); without FILE, of samples/sample.pdf.
#   tools/run_main.sh [FILE.pdf] [PAGES]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
tools/setup_fonts.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target korvane_core_py312 korvane_core_py311

cached() { sed -n "s/^$1:FILEPATH=//p" "$BUILD_DIR/CMakeCache.txt"; }
PY312=$(cached KORVANE_PYTHON312)
PY311=$(cached KORVANE_PYTHON311)
for pair in "$PY311:311" "$PY312:312"; do
  python=${pair%:*} tag=${pair##*:}
  PYTHONPATH="$BUILD_DIR/py$tag" "$python" -c \
    'import sys, korvane_core; print("korvane_core imports under Python", sys.version.split()[0])'
done

# Without a file: the sample kept in the repository, so that a clone anywhere runs as it is.
FILE=${1:-samples/sample.pdf}
PYTHONPATH="$BUILD_DIR/py312" "$PY312" tools/kor_summary.py "$FILE" "${2:-2}"
