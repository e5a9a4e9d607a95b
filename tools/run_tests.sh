#!/usr/bin/env bash
# The test command: installs the packages, builds (release) and runs every test: the C++
# tests, then the Python tests under both interpreters.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
tools/setup_fonts.sh
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
BUILD_DIR="$BUILD_DIR" JOBS="$JOBS" tools/run_python_tests.sh
