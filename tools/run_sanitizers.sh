#!/usr/bin/env bash
# Builds the C++ tests and the Python modules with AddressSanitizer and
# UndefinedBehaviorSanitizer in their own build directory and runs them, then the threaded tests
# under ThreadSanitizer (tools/run_tsan.sh); any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
tools/setup_fonts.sh
BUILD_DIR=${BUILD_DIR:-build-asan}
JOBS=${JOBS:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=OFF
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
BUILD_DIR="$BUILD_DIR" JOBS="$JOBS" tools/run_python_tests.sh
tools/run_tsan.sh
