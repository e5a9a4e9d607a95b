#!/usr/bin/env bash
# Builds the C++ tests with ThreadSanitizer in their own build directory and runs the ones that
# use threads: the page workers and everything they share (document caches, the object memo,
# derived-value builds, CMaps, FreeType, the decode budget, MuPDF contexts), the extraction,
# redaction and insertion jobs on them, and the store the whole-document pages wait in,
# released by the workers that fill the str from it. Any report fails the run. The Python
# modules are left out: the interpreter itself is not instrumented; ExtractWorkers runs the
# pages of corpus files the way the whole-document methods do.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-tsan}
JOBS=${JOBS:-$(nproc)}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_TSAN=ON -DKORVANE_BENCH=OFF
cmake --build "$BUILD_DIR" -j "$JOBS" --target korvane_tests korvane_pdf_tests korvane_module_tests
threaded=(PageWorkers ExtractWorkers ExtractPage PageFinishing ResourceMapsThreads
          DerivedValueBuilds ObjectMemo ObjectCache ShortLock ThreadFreeTypeLibrary
          FreetypeDataCache DecodeBudget DecodeStreamBudget MupdfContext PredefinedCMaps CidCMaps
          SubstituteFontFiles GlyphShapeRecognizer PageOrder PageResources RedactionJobs
          InsertDriver)
filter=$(printf '%s.*:' "${threaded[@]}")
"$BUILD_DIR/korvane_pdf_tests" --gtest_filter="${filter%:}"
"$BUILD_DIR/korvane_tests" --gtest_filter="${filter%:}"
"$BUILD_DIR/korvane_module_tests" --gtest_filter='PieceStore.*:JoinedStr.LargeText*'
