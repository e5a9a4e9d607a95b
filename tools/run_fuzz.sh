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
CORPUS_DIR=${KORVANE_CORPUS_DIR:-$(cd .. && pwd)/shared/corpus}
if [ ! -d "$CORPUS_DIR/real" ]; then
  # Under CI the whole-file targets must start from the real files.
  if [ "${CI:-}" = "true" ]; then echo "corpus not found at $CORPUS_DIR (CI=true)" >&2; exit 1; fi
  echo "corpus not found at $CORPUS_DIR: whole-file targets start from their seeds only" >&2
fi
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
  dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  # Whole-file targets also start from the real files of the shared corpus up to the size named
  # in fuzz/<target>.corpus_seeds, linked in place (the corpus is read-only and never copied).
  real_seeds=""
  if [ -f "fuzz/$name.corpus_seeds" ] && [ -d "$CORPUS_DIR/real" ]; then
    max_bytes=$(cat "fuzz/$name.corpus_seeds")
    real_seeds=$(mktemp -d)
    find "$CORPUS_DIR/real" -name '*.pdf' -size -"$max_bytes"c -exec ln -s {} "$real_seeds/" \;
    dirs+=("$real_seeds")
  fi
  "$target" "${args[@]}" "${dirs[@]}" || status=1
  rm -rf "$work"
  if [ -n "$real_seeds" ]; then rm -rf "$real_seeds"; fi
done
exit $status
