#!/usr/bin/env python3
"""Drawing-list speed of korvane_core's Document.get_drawings against PyMuPDF, side by side.

Every page of each file: ours through get_drawings, PyMuPDF through page.get_drawings(). Each
(side, file) runs in its own child process of the same interpreter; the document is opened
before the clock starts.

    bench/drawings_bench.py [--build BUILD_DIR] [--corpus DIR] [--max-pages N] [FILE.pdf ...]

Run it with Debian's python3 (which has python3-fitz) and build/py311. The last lines read
`<file>: drawings speed ratio ours/pymupdf: X`, higher is better.
"""
import json
import locale
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from extract_bench import bench_arguments, bench_files  # noqa: E402

CHILD = r"""
import json, sys, time
side, path, max_pages = sys.argv[1], sys.argv[2], int(sys.argv[3])
if side == "ours":
    import korvane_core
    doc = korvane_core.Document(path)
    n = doc.page_count()
else:
    import fitz
    doc = fitz.open(path)
    n = doc.page_count
if max_pages > 0:
    n = min(n, max_pages)
start = time.perf_counter()
for i in range(n):
    if side == "ours":
        doc.get_drawings(i)
    else:
        doc[i].get_drawings()
print(json.dumps({"pages": n, "seconds": time.perf_counter() - start}))
"""


def run_child(side, path, max_pages, env):
    out = subprocess.run([sys.executable, "-c", CHILD, side, str(path), str(max_pages)],
                         env=env, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"{side} {path.name} failed ({out.returncode}):\n{out.stderr}")
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    locale.setlocale(locale.LC_ALL, "C")
    parser = bench_arguments(__doc__)
    parser.add_argument("--max-pages", type=int, default=0, help="stop after N pages (0: all)")
    args = parser.parse_args()
    files = bench_files(args)
    tag = "%d%d" % sys.version_info[:2]
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [str(pathlib.Path(args.build) / f"py{tag}")] +
        ([env["PYTHONPATH"]] if env.get("PYTHONPATH") else []))
    print(f"python {sys.version.split()[0]}, module {args.build}/py{tag}")
    ratios = []
    for path in files:
        ours = run_child("ours", path, args.max_pages, env)
        theirs = run_child("pymupdf", path, args.max_pages, env)
        print(f"{path.name:18s} {ours['pages']:5d} pages  ours {ours['seconds']:8.2f} s  "
              f"pymupdf {theirs['seconds']:8.2f} s", flush=True)
        ratios.append((path.name, theirs["seconds"] / ours["seconds"]))
    for name, ratio in ratios:
        print(f"{name}: drawings speed ratio ours/pymupdf: {ratio:.2f}")


if __name__ == "__main__":
    main()
