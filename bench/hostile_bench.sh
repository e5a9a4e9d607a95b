#!/usr/bin/env bash
# The crafted files of tools/gen_hostile_pdfs, each run capped at 60 s and 4 GB: opening,
# decoding every stream and page, and every page's geometry (kor_pdfinfo) for those made to
# cost the document core; drawing the page at scales 1 and 2 (kor_render, which prints whether
# it was drawn or which bound refused it) for those made to cost drawing (render_*). Wall time
# and peak memory of each run; an optional second build (an older revision) is run side by
# side. HUGE=1 adds the 200 MB file of 19 million object headers without cross-reference data.
#   [HUGE=1] bench/hostile_bench.sh [BUILD_DIR] [OTHER_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
OTHER=${2:-}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$BUILD_DIR/gen_hostile_pdfs" "$DIR" ${HUGE:+--huge} >/dev/null

# "<seconds> s <MB> MB[: <first output line>]" of one capped run of a program and its
# arguments, or the way it ended.
measure() {
  local out
  out=$( (ulimit -v 4194304; /usr/bin/time -f '%e %M' timeout 60 "$@" \
          >"$DIR/out" 2>"$DIR/err"; echo "rc $?") 2>&1 | tail -1)
  local rc=${out#rc }
  if [ "$rc" = 124 ]; then echo "timeout (60 s)"; return; fi
  read -r secs kb < <(tail -1 "$DIR/err")
  [ "$rc" = 0 ] || { echo "failed rc $rc after $secs s"; return; }
  awk -v s="$secs" -v k="$kb" 'BEGIN { printf "%.2f s %.0f MB", s, k / 1024 }'
  if [ -s "$DIR/out" ] && [ "${SHOW_OUTPUT:-}" = 1 ]; then
    echo ": $(head -1 "$DIR/out")"
  else
    echo
  fi
}

for pdf in "$DIR"/*.pdf; do
  name=$(basename "$pdf" .pdf)
  size="$(( $(stat -c %s "$pdf") / 1024 )) KB"
  case $name in
    render_*)
      for scale in 1 2; do
        line="$name ($size) at scale $scale: $(SHOW_OUTPUT=1 measure "$BUILD_DIR/kor_render" \
                --scale $scale --pages 1 "$pdf")"
        if [ -x "$OTHER/kor_render" ]; then
          line="$line; other: $(SHOW_OUTPUT=1 measure "$OTHER/kor_render" --scale $scale \
                  --pages 1 "$pdf")"
        fi
        echo "$line"
      done
      ;;
    *)
      line="$name ($size): $(measure "$BUILD_DIR/kor_pdfinfo" --decode --geometry "$pdf")"
      [ -n "$OTHER" ] && line="$line; other: $(measure "$OTHER/kor_pdfinfo" --decode \
                                                 --geometry "$pdf")"
      echo "$line"
      ;;
  esac
done
