#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a bounded time,
# starting from its seed folder fuzz/corpus/<target>/. A crash, a sanitizer report or a
# time-out of a single input fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
BUILD_DIR=${BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-30}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKORVANE_FUZZ=ON -DKORVANE_SANITIZE=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for target in "$BUILD_DIR"/*_fuzz; do
  name=$(basename "$target")
  seeds=fuzz/corpus/$name
  work=$(mktemp -d)
  secs=$SECONDS_PER_TARGET
  # Whole-document targets get longer runs: each input does much more work.
  if [ -f "fuzz/$name.seconds" ]; then secs=$(cat "fuzz/$name.seconds"); fi
  echo "== $name for ${secs}s"
  args=(-max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
  [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
  if [ -d "$seeds" ]; then
    "$target" "${args[@]}" "$work" "$seeds" || status=1
  else
    "$target" "${args[@]}" "$work" || status=1
  fi
  rm -rf "$work"
done
exit $status
