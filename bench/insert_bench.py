#!/usr/bin/env python3
"""Text insertion speed of korvane_core against PyMuPDF, side by side in one run.

One text box on every page of each bench file: ours through Document.insert_text_to_pages_json
(shaping, worker threads, an incremental update), PyMuPDF through page.insert_textbox with the
same DejaVu font file, then doc.tobytes(). Each (side, file) runs in its own child process of
the same interpreter; opening the document is outside the clock, loading the font inside it on
both sides.

    bench/insert_bench.py [--build BUILD_DIR] [--corpus DIR] [--rounds N] [FILE.pdf ...]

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
    args = parser.parse_args()
    files = bench_files(args)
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
    print_ratios(ratios, "insertion speed ratio ours/pymupdf")


if __name__ == "__main__":
    main()
