#!/usr/bin/env bash
# The document core's whole job on each bench file: open, decode every stream and every page's
# content (`kor_pdfinfo --decode`), timed as whole processes. Two builds run side by side,
# interleaved run by run and alternating which goes first, so that a loaded machine weighs on
# both alike. Prints median and min per file and for the three files together, and the ratio
# B/A of each (below 1: B is faster).
#   bench/core_bench.sh TOOL_A TOOL_B [RUNS]     (RUNS defaults to 15)
# TOOL_A and TOOL_B are kor_pdfinfo binaries, e.g. a copy saved from an older revision and
# build/kor_pdfinfo.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: bench/core_bench.sh TOOL_A TOOL_B [RUNS]" >&2; exit 1; }
A=$1
B=$2
RUNS=${3:-15}
CORPUS=${KORVANE_CORPUS_DIR:-../shared/corpus}/bench
for tool in "$A" "$B"; do [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }; done
shopt -s nullglob
files=("$CORPUS"/*.pdf)
[ ${#files[@]} -gt 0 ] || { echo "no bench files in $CORPUS" >&2; exit 1; }

# Wall-clock microseconds of one run; a failing run stops the bench with its error.
run_us() {
  local start end
  start=$EPOCHREALTIME
  "$1" --decode "$2" >/dev/null || { echo "failed: $1 --decode $2" >&2; exit 1; }
  end=$EPOCHREALTIME
  echo $(( ${end/./} - ${start/./} ))
}

# Both tools must see the same document.
for pdf in "${files[@]}"; do
  if ! diff <("$A" --decode "$pdf") <("$B" --decode "$pdf") >/dev/null; then
    echo "the two tools disagree on $pdf" >&2
    exit 1
  fi
done

declare -A times  # "<tool>:<file index>" -> microseconds, one per run, space-separated
for ((run = 0; run < RUNS; run++)); do
  for i in "${!files[@]}"; do
    if (( run % 2 == 0 )); then order=(A B); else order=(B A); fi
    for side in "${order[@]}"; do
      tool=$A; [ "$side" = B ] && tool=$B
      times[$side:$i]+="$(run_us "$tool" "${files[$i]}") "
    done
  done
done

# "median min" of the numbers given.
stats() {
  tr ' ' '\n' | grep . | sort -n |
    awk '{a[NR]=$1} END {m = (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2; printf "%.0f %.0f\n", m, a[1]}'
}

report() {  # name, A's times, B's times
  read -r ma na < <(echo "$2" | stats)
  read -r mb nb < <(echo "$3" | stats)
  awk -v n="$1" -v ma="$ma" -v na="$na" -v mb="$mb" -v nb="$nb" 'BEGIN {
    printf "%-16s A median %8.1f ms min %8.1f ms | B median %8.1f ms min %8.1f ms | B/A median %.3f min %.3f\n",
           n, ma / 1000, na / 1000, mb / 1000, nb / 1000, mb / ma, nb / na }'
}

total_a=() total_b=()
for ((run = 0; run < RUNS; run++)); do total_a[run]=0; total_b[run]=0; done
for i in "${!files[@]}"; do
  read -ra ta <<< "${times[A:$i]}"
  read -ra tb <<< "${times[B:$i]}"
  for ((run = 0; run < RUNS; run++)); do
    total_a[run]=$(( total_a[run] + ta[run] ))
    total_b[run]=$(( total_b[run] + tb[run] ))
  done
  report "$(basename "${files[$i]}")" "${times[A:$i]}" "${times[B:$i]}"
done
report "all files" "${total_a[*]}" "${total_b[*]}"
