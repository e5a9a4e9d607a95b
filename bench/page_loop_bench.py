"""The harness that bench/render_bench.py and bench/drawings_bench.py share: one page method of
ours against one of PyMuPDF over every page of each file, each (side, file) in its own child
process of the same interpreter, the document opened before the clock starts."""
import json
import locale
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from extract_bench import bench_arguments, bench_files, module_env, print_ratios  # noqa: E402

CHILD = r"""
import json, sys, time
side, path, max_pages, ours_call, their_call = sys.argv[1:6]
max_pages = int(max_pages)
if side == "ours":
    import korvane_core
    doc = korvane_core.Document(path)
    n = doc.page_count()
    call = eval("lambda doc, i: " + ours_call)
else:
    import fitz
    doc = fitz.open(path)
    n = doc.page_count
    call = eval("lambda doc, i: " + their_call)
if max_pages > 0:
    n = min(n, max_pages)
start = time.perf_counter()
for i in range(n):
    call(doc, i)
print(json.dumps({"pages": n, "seconds": time.perf_counter() - start}))
"""


def run_child(side, path, max_pages, ours_call, their_call, env):
    out = subprocess.run([sys.executable, "-c", CHILD, side, str(path), str(max_pages),
                          ours_call, their_call], env=env, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"{side} {path.name} failed ({out.returncode}):\n{out.stderr}")
    return json.loads(out.stdout.strip().splitlines()[-1])


def main(doc, ours_call, their_call, what):
    """ours_call and their_call are expressions in doc and i; the last lines read
    `<file>: <what> speed ratio ours/pymupdf: X`, the median over the rounds."""
    locale.setlocale(locale.LC_ALL, "C")
    parser = bench_arguments(doc)
    parser.add_argument("--max-pages", type=int, default=0, help="stop after N pages (0: all)")
    parser.add_argument("--rounds", type=int, default=1,
                        help="repeat the whole comparison; the ratio printed is the median")
    args = parser.parse_args()
    files = bench_files(args)
    env, folder = module_env(args.build)
    print(f"python {sys.version.split()[0]}, module {folder}")
    ratios = {path.name: [] for path in files}
    for _ in range(max(1, args.rounds)):
        for path in files:
            ours = run_child("ours", path, args.max_pages, ours_call, their_call, env)
            theirs = run_child("pymupdf", path, args.max_pages, ours_call, their_call, env)
            print(f"{path.name:18s} {ours['pages']:5d} pages  ours {ours['seconds']:8.2f} s  "
                  f"pymupdf {theirs['seconds']:8.2f} s", flush=True)
            ratios[path.name].append(theirs["seconds"] / ours["seconds"])
    print_ratios(ratios, f"{what} speed ratio ours/pymupdf")
