#!/usr/bin/env bash
# Opening and counting the pages of each bench file: our developer tool against
# `qpdf --show-npages`, as whole processes, interleaved run by run, median of each side.
# Then the time to decode every stream and every page's content with the tool.
#   bench/open_bench.sh [BUILD_DIR] [RUNS]     (defaults: build, 11)
# The last lines read "<file>: open ratio ours/qpdf: X", one per file.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
RUNS=${2:-11}
TOOL="$BUILD_DIR/kor_pdfinfo"
CORPUS=${KORVANE_CORPUS_DIR:-../shared/corpus}/bench
[ -x "$TOOL" ] || { echo "missing $TOOL (build first)" >&2; exit 1; }
command -v qpdf >/dev/null || { echo "qpdf is not installed" >&2; exit 1; }

# Wall-clock microseconds of one run of the command, output discarded.
run_us() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  echo $(( (${end/./} - ${start/./}) ))
}

median() { sort -n | awk '{a[NR]=$1} END {printf "%.0f\n", (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

ratios=()
for pdf in "$CORPUS"/*.pdf; do
  name=$(basename "$pdf")
  ours_pages=$("$TOOL" "$pdf" | awk '/^pages:/{print $2}')
  qpdf_pages=$(qpdf --show-npages "$pdf" 2>/dev/null || true)
  # One untimed run each warms the page cache.
  "$TOOL" "$pdf" >/dev/null; qpdf --show-npages "$pdf" >/dev/null 2>&1 || true
  ours=(); theirs=(); decode=()
  for ((i = 0; i < RUNS; i++)); do
    ours+=("$(run_us "$TOOL" "$pdf")")
    theirs+=("$(run_us qpdf --show-npages "$pdf")")
  done
  for ((i = 0; i < (RUNS + 1) / 2; i++)); do
    decode+=("$(run_us "$TOOL" --decode "$pdf")")
  done
  m_ours=$(printf '%s\n' "${ours[@]}" | median)
  m_qpdf=$(printf '%s\n' "${theirs[@]}" | median)
  m_decode=$(printf '%s\n' "${decode[@]}" | median)
  # For context: qpdf --show-npages prints the root's /Count without walking the page tree,
  # while opening here walks the whole tree; qpdf --show-pages does walk it.
  walk=()
  for ((i = 0; i < 3; i++)); do walk+=("$(run_us qpdf --show-pages "$pdf")"); done
  m_walk=$(printf '%s\n' "${walk[@]}" | median)
  awk -v n="$name" -v o="$m_ours" -v w="$m_walk" 'BEGIN {
      printf "%s: qpdf --show-pages median %.1f ms; ratio ours/qpdf --show-pages: %.3f\n",
             n, w / 1000, o / w }'
  awk -v n="$name" -v po="$ours_pages" -v pq="$qpdf_pages" -v o="$m_ours" -v q="$m_qpdf" \
    -v d="$m_decode" 'BEGIN {
      printf "%s: pages ours %s qpdf %s; open median ours %.1f ms, qpdf %.1f ms; decode all %.1f ms\n",
             n, po, pq, o / 1000, q / 1000, d / 1000 }'
  ratios+=("$name: open ratio ours/qpdf: $(awk -v o="$m_ours" -v q="$m_qpdf" 'BEGIN { printf "%.2f", o / q }')")
done
printf '%s\n' "${ratios[@]}"
