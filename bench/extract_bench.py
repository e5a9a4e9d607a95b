#!/usr/bin/env python3
"""Pages per second of korvane_core's text methods against PyMuPDF, side by side in one run.

Each (side, method, file) runs in its own child process of the same interpreter, so that the
peak resident memory it reports is its own. The document is opened before the clock starts.

    bench/extract_bench.py [--build BUILD_DIR] [--corpus DIR] [--max-pages N] [--rounds N]
                           [--rows ROW,...] [FILE.pdf ...]

Run it with the interpreter the module was built for and that has PyMuPDF (Debian's python3 with
python3-fitz and build/py311). The last lines read `<method>: speed ratio ours/pymupdf: X`,
higher is better.
"""
import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]

# Row name, our method, and what PyMuPDF does for the same result: page by page (each result
# dropped after use), page by page keeping every result, or every page at once.
METHODS = [
    ("get_text_plain", "get_text_plain", "page", 'page.get_text("text")'),
    ("get_dict", "get_dict", "page", 'page.get_text("dict")'),
    # A caller keeping every page: the cyclic collector walks what is kept again and again.
    ("get_dict kept", "get_dict", "keep", 'page.get_text("dict")'),
    ("get_rawdict", "get_rawdict", "page", 'page.get_text("rawdict")'),
    # PyMuPDF has no whole-document call: its single-threaded loop over the pages.
    ("get_all_text", "get_all_text", "all", '"\\f".join(p.get_text("text") for p in doc)'),
    ("get_all_dicts_json", "get_all_dicts_json", "all",
     '"[" + ",".join(p.get_text("json") for p in doc) + "]"'),
]

CHILD = r"""
import json, resource, sys, time
side, method, kind, fitz_expr, path, max_pages = sys.argv[1:7]
max_pages = int(max_pages)
if side == "ours":
    import korvane_core
    doc = korvane_core.Document(path)
    n = doc.page_count() if max_pages <= 0 else min(doc.page_count(), max_pages)
    call = getattr(doc, method)
    start = time.perf_counter()
    if kind == "page":
        for i in range(n):
            call(i)
    elif kind == "keep":
        kept = [call(i) for i in range(n)]
    else:
        n = doc.page_count()
        call()
    seconds = time.perf_counter() - start
else:
    import fitz
    doc = fitz.open(path)
    n = doc.page_count if max_pages <= 0 or kind == "all" else min(doc.page_count, max_pages)
    start = time.perf_counter()
    if kind == "page":
        for i in range(n):
            page = doc[i]
            eval(fitz_expr)
    elif kind == "keep":
        kept = []
        for i in range(n):
            page = doc[i]
            kept.append(eval(fitz_expr))
    else:
        eval(fitz_expr)
    seconds = time.perf_counter() - start
peak_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"pages": n, "seconds": seconds, "peak_kib": peak_kib}))
"""


def run_child(side, method, kind, fitz_expr, path, max_pages, env):
    out = subprocess.run([sys.executable, "-c", CHILD, side, method, kind, fitz_expr, str(path),
                          str(max_pages)], env=env, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"{side} {method} {path.name} failed ({out.returncode}):\n{out.stderr}")
    return json.loads(out.stdout.strip().splitlines()[-1])


def bench_arguments(doc):
    """The options every bench script shares: the build, the corpus and the files."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"),
                        help="build directory holding py311/ and py312/")
    parser.add_argument("--corpus", default=os.environ.get(
        "KORVANE_CORPUS_DIR", str(SOURCE_DIR.parent / "shared" / "corpus")))
    parser.add_argument("files", nargs="*")
    return parser


def module_env(build):
    """The environment of a child that imports the module built in build for this interpreter;
    also returns the module's folder."""
    folder = pathlib.Path(build) / ("py%d%d" % sys.version_info[:2])
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [str(folder)] + ([env["PYTHONPATH"]] if env.get("PYTHONPATH") else []))
    return env, folder


def print_ratios(ratios, what):
    """The spread of each row's ratios over the rounds, then `<row>: <what>: X`, the median."""
    for row, values in ratios.items():
        if len(values) > 1:
            print(f"{row}: ratio over {len(values)} rounds: min {min(values):.2f} "
                  f"median {statistics.median(values):.2f} max {max(values):.2f}")
    for row, values in ratios.items():
        print(f"{row}: {what}: {statistics.median(values):.2f}")


def bench_files(args):
    files = [pathlib.Path(f) for f in args.files] or sorted(
        (pathlib.Path(args.corpus) / "bench").glob("*.pdf"))
    if not files:
        sys.exit(f"no bench files under {args.corpus}/bench")
    return files


def main():
    parser = bench_arguments(__doc__)
    parser.add_argument("--max-pages", type=int, default=0,
                        help="page-by-page methods stop after this many pages (0: all)")
    parser.add_argument("--rounds", type=int, default=1,
                        help="repeat the whole comparison; the ratio printed is the median")
    parser.add_argument("--rows", default="",
                        help="comma-separated row names to run (default: every row)")
    args = parser.parse_args()
    rows = [m for m in METHODS if not args.rows or m[0] in args.rows.split(",")]
    files = bench_files(args)
    env, folder = module_env(args.build)
    print(f"python {sys.version.split()[0]}, {os.cpu_count()} cores, module {folder}")

    # Each round runs every (method, file) on both sides; the ratios of the rounds give the
    # spread a shared machine adds.
    ratios = {}
    peaks = {"ours": 0, "pymupdf": 0}
    for round_no in range(args.rounds):
        totals = {}
        for label, method, kind, fitz_expr in rows:
            for path in files:
                row = {}
                for side in ("ours", "pymupdf"):
                    result = run_child(side, method, kind, fitz_expr, path, args.max_pages, env)
                    row[side] = result
                    peaks[side] = max(peaks[side], result["peak_kib"])
                    pages, seconds = totals.get((label, side), (0, 0.0))
                    totals[(label, side)] = (pages + result["pages"],
                                              seconds + result["seconds"])
                ours, theirs = row["ours"], row["pymupdf"]
                print(f"{label:20s} {path.name:18s} {ours['pages']:5d} pages  "
                      f"ours {ours['pages'] / ours['seconds']:9.1f} p/s "
                      f"{ours['peak_kib'] / 1024:7.1f} MiB  "
                      f"pymupdf {theirs['pages'] / theirs['seconds']:9.1f} p/s "
                      f"{theirs['peak_kib'] / 1024:7.1f} MiB", flush=True)
        for label, _, _, _ in rows:
            ours_pages, ours_seconds = totals[(label, "ours")]
            their_pages, their_seconds = totals[(label, "pymupdf")]
            ratios.setdefault(label, []).append(
                (ours_pages / ours_seconds) / (their_pages / their_seconds))
    print(f"peak memory: ours {peaks['ours'] / 1024:.1f} MiB, "
          f"pymupdf {peaks['pymupdf'] / 1024:.1f} MiB")
    print_ratios(ratios, "speed ratio ours/pymupdf")


if __name__ == "__main__":
    main()
