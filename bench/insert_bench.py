#!/usr/bin/env python3
"""Text insertion speed of korvane_core against PyMuPDF, side by side in one run.

One text box on every page of each bench file: ours through Document.insert_text_to_pages_json
(shaping, worker threads, an incremental update), PyMuPDF through page.insert_textbox with the
same DejaVu font file, then doc.tobytes(). Each (side, file) runs in its own child process of
the same interpreter; opening the document is outside the clock, loading the font inside it on
both sides.

The row "one box per file" is a user who adds one box to the first page of many small files in
one process: for each file of <corpus>/real, a fresh document and one box, then the new file's
bytes (PyMuPDF: insert_textbox with the same font file as fontfile=, then tobytes()). Each side
runs all files in one child process; a file either side refuses (encrypted, unsaveable) is left
out of the row, and the ratio printed is the median of the per-file ratios.

The row "long text" times one box of 100 KB and one of 1 MB of words (multiline, on a blank
page) in one child process, each the fastest of three turns after a small box has loaded the
fonts, and prints how many times longer the 1 MB box takes (linear cost: about 10), with the peak memory of the child and a hash of each size's output; over
several rounds, the median of the ratios.

    bench/insert_bench.py [--build BUILD_DIR] [--corpus DIR] [--rounds N] [--no-per-file]
                          [--long-text-only] [FILE.pdf ...]

Run it with the interpreter the module was built for and that has PyMuPDF (Debian's python3 with
python3-fitz and build/py311). The last lines read
`<file>: insertion speed ratio ours/pymupdf: X`, higher is better.
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from extract_bench import bench_arguments, bench_files, module_env, print_ratios  # noqa: E402

DEJAVU_DIR = pathlib.Path(os.environ.get("KORVANE_DEJAVU_DIR", "/usr/share/fonts/truetype/dejavu"))
TEXT = ("Inserted note: the quick brown fox jumps over the lazy dog, "
        "while the office staff waved from the fifth floor.")
RECT = [72, 72, 300, 200]

CHILD = r"""
import json, sys, time
side, path, fonts_dir, font_file, text, rect = sys.argv[1:7]
rect = json.loads(rect)
if side == "ours":
    import korvane_core
    doc = korvane_core.Document(path)
    pages = doc.page_count()
    tasks = {str(i): [{"text": text, "rect": rect, "color": [200, 0, 0], "size": 11,
                       "multiline": True}] for i in range(pages)}
    start = time.perf_counter()
    out = doc.insert_text_to_pages_json(json.dumps(tasks), fonts_dir)
    seconds = time.perf_counter() - start
else:
    import fitz
    doc = fitz.open(path)
    pages = doc.page_count
    start = time.perf_counter()
    for page in doc:
        page.insert_textbox(fitz.Rect(*rect), text, fontsize=11, fontname="dejavu",
                            fontfile=font_file, color=(200 / 255, 0, 0))
    out = doc.tobytes()
    seconds = time.perf_counter() - start
print(json.dumps({"pages": pages, "seconds": seconds, "bytes": len(out)}))
"""

PER_FILE_CHILD = r"""
import json, sys, time
side, listing, fonts_dir, font_file, text, rect = sys.argv[1:7]
rect = json.loads(rect)
files = json.loads(open(listing).read())
seconds = {}
if side == "ours":
    import korvane_core
    tasks = json.dumps({"0": [{"text": text, "rect": rect, "color": [200, 0, 0], "size": 11,
                               "multiline": True}]})
    for path in files:
        try:
            doc = korvane_core.Document(path)
            start = time.perf_counter()
            out = doc.insert_text_to_pages_json(tasks, fonts_dir)
            seconds[path] = time.perf_counter() - start
        except Exception:
            pass
else:
    import fitz
    for path in files:
        try:
            doc = fitz.open(path)
            start = time.perf_counter()
            doc[0].insert_textbox(fitz.Rect(*rect), text, fontsize=11, fontname="dejavu",
                                  fontfile=font_file, color=(200 / 255, 0, 0))
            out = doc.tobytes()
            seconds[path] = time.perf_counter() - start
        except Exception:
            pass
print(json.dumps(seconds))
"""


def run_per_file_child(side, listing, fonts_dir, font_file, env):
    out = subprocess.run([sys.executable, "-c", PER_FILE_CHILD, side, str(listing), fonts_dir,
                          font_file, TEXT, json.dumps(RECT)], env=env, capture_output=True,
                         text=True)
    if out.returncode != 0:
        sys.exit(f"{side} one box per file failed ({out.returncode}):\n{out.stderr}")
    return json.loads(out.stdout.strip().splitlines()[-1])


def per_file_row(corpus, fonts_dir, font_file, env, rounds, ratios):
    """Appends one ratio per round to ratios["one box per file"]: the median over the files
    both sides handled of PyMuPDF's time over ours."""
    import statistics
    files = sorted(str(p) for p in (pathlib.Path(corpus) / "real").glob("*.pdf"))
    if not files:
        sys.exit(f"no files under {corpus}/real")
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as listing:
        json.dump(files, listing)
    try:
        for _ in range(rounds):
            ours = run_per_file_child("ours", listing.name, fonts_dir, font_file, env)
            theirs = run_per_file_child("pymupdf", listing.name, fonts_dir, font_file, env)
            both = [f for f in files if f in ours and f in theirs]
            per_file = [theirs[f] / ours[f] for f in both]
            print(f"one box per file: {len(both)} of {len(files)} files, "
                  f"ours {sum(ours[f] for f in both):.3f} s, "
                  f"pymupdf {sum(theirs[f] for f in both):.3f} s, per-file ratio "
                  f"min {min(per_file):.2f} median {statistics.median(per_file):.2f} "
                  f"max {max(per_file):.2f}", flush=True)
            ratios.setdefault("one box per file", []).append(statistics.median(per_file))
    finally:
        os.unlink(listing.name)


LONG_TEXT_CHILD = r"""
import hashlib, json, resource, sys, time
import korvane_core
build_pdf_source, fonts_dir = sys.argv[1:3]
source = open(build_pdf_source, "rb").read()
words = "lorem ipsum dolor sit amet, consectetur adipiscing elit "
# The fonts are loaded by a first small box, outside the figures.
warm = json.dumps({"0": [{"text": "warm", "rect": [36, 36, 576, 756], "color": [0, 0, 0],
                          "size": 8, "multiline": True}]})
korvane_core.Document(source).insert_text_to_pages_json(warm, fonts_dir)
seconds = {}
digests = {}
for size in (100_000, 1_000_000) * 3:
    text = (words * (size // len(words) + 1))[:size]
    tasks = json.dumps({"0": [{"text": text, "rect": [36, 36, 576, 756], "color": [0, 0, 0],
                               "size": 8, "multiline": True}]})
    doc = korvane_core.Document(source)
    start = time.perf_counter()
    out = doc.insert_text_to_pages_json(tasks, fonts_dir)
    seconds[size] = min(seconds.get(size, 1e9), time.perf_counter() - start)
    digests[size] = hashlib.sha256(out).hexdigest()[:16]
    del out, doc
peak_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"seconds": seconds, "digests": digests, "peak_kib": peak_kib}))
"""

BLANK_PAGE = (b"%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
              b"2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
              b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n")


def long_text_row(fonts_dir, env, rounds):
    source = bytearray(BLANK_PAGE)
    offsets = [source.find(b"%d 0 obj" % n) for n in (1, 2, 3)]
    xref = len(source)
    source += b"xref\n0 4\n0000000000 65535 f \n"
    source += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    source += b"trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    with tempfile.NamedTemporaryFile(suffix=".pdf", delete=False) as blank:
        blank.write(source)
    ratios = []
    try:
        for _ in range(rounds):
            out = subprocess.run([sys.executable, "-c", LONG_TEXT_CHILD, blank.name, fonts_dir],
                                 env=env, capture_output=True, text=True)
            if out.returncode != 0:
                sys.exit(f"long text failed ({out.returncode}):\n{out.stderr}")
            result = json.loads(out.stdout.strip().splitlines()[-1])
            seconds, digests = result["seconds"], result["digests"]
            ratios.append(seconds["1000000"] / seconds["100000"])
            print(f"long text: 100 KB {seconds['100000']:.3f} s, 1 MB {seconds['1000000']:.3f} s: "
                  f"1 MB takes {ratios[-1]:.1f} times 100 KB (linear: 10); peak "
                  f"{result['peak_kib'] / 1024:.0f} MiB; output sha256 100 KB "
                  f"{digests['100000']}, 1 MB {digests['1000000']}", flush=True)
    finally:
        os.unlink(blank.name)
    if len(ratios) > 1:
        import statistics
        print(f"long text: ratio over {len(ratios)} rounds: min {min(ratios):.1f} "
              f"median {statistics.median(ratios):.1f} max {max(ratios):.1f}")


def run_child(side, path, fonts_dir, font_file, env):
    out = subprocess.run([sys.executable, "-c", CHILD, side, str(path), fonts_dir, font_file,
                          TEXT, json.dumps(RECT)], env=env, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"{side} {path.name} failed ({out.returncode}):\n{out.stderr}")
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    parser = bench_arguments(__doc__)
    parser.add_argument("--rounds", type=int, default=1,
                        help="repeat the whole comparison; the ratio printed is the median")
    parser.add_argument("--no-per-file", action="store_true",
                        help="leave out the row \"one box per file\"")
    parser.add_argument("--long-text-only", action="store_true",
                        help="run the row \"long text\" alone")
    args = parser.parse_args()
    files = [] if args.long_text_only else bench_files(args)
    font_file = DEJAVU_DIR / "DejaVuSans.ttf"
    if not font_file.is_file():
        sys.exit(f"font missing: {font_file} (fonts-dejavu-core)")
    env, folder = module_env(args.build)
    print(f"python {sys.version.split()[0]}, {os.cpu_count()} cores, module {folder}")
    ratios = {}
    with tempfile.TemporaryDirectory(prefix="korvane-insert-bench-") as fonts_dir:
        shutil.copy(font_file, fonts_dir)
        for _ in range(args.rounds):
            for path in files:
                ours = run_child("ours", path, fonts_dir, str(font_file), env)
                theirs = run_child("pymupdf", path, fonts_dir, str(font_file), env)
                print(f"{path.name:18s} {ours['pages']:5d} pages  "
                      f"ours {ours['seconds']:7.3f} s {ours['bytes'] / 2**20:7.1f} MiB  "
                      f"pymupdf {theirs['seconds']:7.3f} s {theirs['bytes'] / 2**20:7.1f} MiB",
                      flush=True)
                ratios.setdefault(path.name, []).append(theirs["seconds"] / ours["seconds"])
        if not args.no_per_file and not args.long_text_only:
            per_file_row(args.corpus, fonts_dir, str(font_file), env, args.rounds, ratios)
        if not args.no_per_file or args.long_text_only:
            long_text_row(fonts_dir, env, args.rounds)
    print_ratios(ratios, "insertion speed ratio ours/pymupdf")


if __name__ == "__main__":
    main()
