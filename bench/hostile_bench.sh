#!/usr/bin/env bash
# Opening, decoding every stream and page, and every page's geometry, on each crafted file of
# tools/gen_hostile_pdfs: wall time and peak memory of kor_pdfinfo, each run capped at 60 s
# and 4 GB. An optional second build (an older revision) is run side by side. HUGE=1 adds the
# 200 MB file of 19 million object headers without cross-reference data.
#   [HUGE=1] bench/hostile_bench.sh [BUILD_DIR] [OTHER_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
OTHER=${2:-}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$BUILD_DIR/gen_hostile_pdfs" "$DIR" ${HUGE:+--huge} >/dev/null

# "<seconds> s <MB> MB" of one capped run, or the way it ended.
measure() {
  local out
  out=$( (ulimit -v 4194304; /usr/bin/time -f '%e %M' timeout 60 "$1" --decode --geometry "$2" \
          >/dev/null 2>"$DIR/err"; echo "rc $?") 2>&1 | tail -1)
  local rc=${out#rc }
  if [ "$rc" = 124 ]; then echo "timeout (60 s)"; return; fi
  read -r secs kb < <(tail -1 "$DIR/err")
  [ "$rc" = 0 ] || { echo "failed rc $rc after $secs s"; return; }
  awk -v s="$secs" -v k="$kb" 'BEGIN { printf "%.2f s %.0f MB\n", s, k / 1024 }'
}

for pdf in "$DIR"/*.pdf; do
  name=$(basename "$pdf" .pdf)
  line="$name ($(( $(stat -c %s "$pdf") / 1024 )) KB): $(measure "$BUILD_DIR/kor_pdfinfo" "$pdf")"
  [ -n "$OTHER" ] && line="$line; other: $(measure "$OTHER/kor_pdfinfo" "$pdf")"
  echo "$line"
done
