#!/usr/bin/env bash
# Where the whole-document workers wait on mutexes: runs one call under a preloaded counter
# (tools/lock_waits_preload.c) and prints the callers with the most waits, symbolised.
#
#   tools/lock_waits.sh [BUILD_DIR] FILE.pdf [text|json] [ROWS]
#
# Columns: waits, microseconds waited, lock calls, microseconds held, longest hold, caller.
# Run it with the interpreter the module was built for (python3 and BUILD_DIR/py311 on Debian).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; pdf=$2; what=${3:-text}; rows=${4:-20}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
gcc -O2 -shared -fPIC -o "$out/preload.so" tools/lock_waits_preload.c -ldl
module_dir="$build/py$(python3 -c 'import sys; print("%d%d" % sys.version_info[:2])')"
SHIM_OUT="$out/waits.txt" LD_PRELOAD="$out/preload.so" python3 - "$module_dir" "$pdf" "$what" <<'PY'
import resource, sys, time
sys.path.insert(0, sys.argv[1])
import korvane_core
doc = korvane_core.Document(sys.argv[2])
before = resource.getrusage(resource.RUSAGE_SELF)
start = time.perf_counter()
doc.get_all_text() if sys.argv[3] == "text" else doc.get_all_dicts_json(False, False)
wall = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_SELF)
cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
print(f"{doc.page_count()} pages  wall {wall:.3f} s  cpu/wall {cpu / wall:.2f}  "
      f"voluntary switches {after.ru_nvcsw - before.ru_nvcsw}")
PY
echo "waits  wait_us   calls  hold_us  max_hold  caller"
sort -rn "$out/waits.txt" | head -"$rows" | while read -r w ns c h mh obj off _; do
  printf "%5d %8d %7d %8d %8d  " "$w" "$ns" "$c" "$h" "$mh"
  addr2line -f -C -e "$obj" "$off" | head -1 | cut -c1-100
done
