#!/usr/bin/env python3
"""Redaction speed of korvane_core against PyMuPDF, side by side in one run.

For each file, one rectangle over the upper half of every page: ours with one
`redact_pages_bytes` call (worker threads), PyMuPDF with `add_redact_annot` on every page,
`apply_redactions(images=fitz.PDF_REDACT_IMAGE_NONE)` and `tobytes()`. Both documents are opened
before the clock starts; each round opens them anew. The best round of each side counts.

Debian's python3-fitz 1.21.1 loses its SWIG wrappers after a few annotations in one process
(`'SwigPyObject' object has no attribute 'thisown'`), so PyMuPDF redacts the pages in chunks of
CHUNK pages, each in a child process of the same interpreter that opens the file off the clock;
its time is the sum of the chunks' redaction times plus one `tobytes()` of a redacted document.
That leaves out the growth of one document carrying every page's changes, in PyMuPDF's favour.

The revision row: one page updated again and again, each revision a new page object drawing a
new content stream, chained by /Prev (a file saved incrementally after every edit); the upper
half of the page redacted at REVISIONS and at four times as many. Redaction walks every
revision, so its time should grow with the file: the ratio should stay near 4.

    python3 bench/redact_bench.py [--build BUILD_DIR] [--rounds N] [--revisions N]
                                  [--no-files] [FILE.pdf ...]
    (a python3 with Debian's python3-fitz)

Run it with the interpreter the module was built for and that has PyMuPDF (Debian's python3
with python3-fitz and build/py311). The last lines read
`<file>: redaction speed ratio ours/pymupdf: X`, higher is better, then
`revisions: time ratio 4x/1x: X`.
"""
import argparse
import locale
import os
import pathlib
import subprocess
import sys
import time

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]
CHUNK = 3

# Redacts pages first..last-1; prints the seconds of that work, then of tobytes() when asked.
PYMUPDF_CHUNK = r"""
import sys, time, fitz
path, first, last, save = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1"
doc = fitz.open(path)
start = time.perf_counter()
for i in range(first, last):
    page = doc[i]
    r = page.rect
    page.add_redact_annot(fitz.Rect(r.x0, r.y0, r.x1, r.y0 + r.height / 2))
    page.apply_redactions(images=fitz.PDF_REDACT_IMAGE_NONE)
seconds = time.perf_counter() - start
saved = 0.0
if save:
    start = time.perf_counter()
    doc.tobytes()
    saved = time.perf_counter() - start
print(seconds, saved, doc.page_count)
"""


def corpus_files():
    root = os.environ.get("KORVANE_CORPUS_DIR") or SOURCE_DIR.parent / "shared" / "corpus"
    return sorted(str(p) for p in (pathlib.Path(root) / "bench").glob("*.pdf"))


def run_ours(korvane_core, path):
    doc = korvane_core.Document(path)
    rects = {}
    for i in range(doc.page_count()):
        _, _, width, height = doc.page_rect(i)
        rects[i] = [[0.0, 0.0, width, height / 2]]
    start = time.perf_counter()
    out = doc.redact_pages_bytes(rects)
    return time.perf_counter() - start, len(rects), len(out)


def run_pymupdf(path):
    total = 0.0
    first, pages = 0, None
    while pages is None or first < pages:
        last = first + CHUNK
        result = subprocess.run([sys.executable, "-c", PYMUPDF_CHUNK, path, str(first),
                                 str(last if pages is None else min(last, pages)),
                                 "1" if first == 0 else "0"],
                                capture_output=True, text=True, check=True)
        # The binding writes its own leak notices after our line.
        line = next(l for l in result.stdout.splitlines() if not l.startswith("swig/"))
        seconds, saved, count = line.split()
        pages = int(count)
        total += float(seconds) + float(saved)
        first = last
    return total, pages


def many_revisions(count):
    """A one-page file of count revisions: each rewrites page 3 to draw a new content stream."""
    out = bytearray(b"%PDF-1.7\n")
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    prev = None
    for k in range(count):
        content = b"BT /F1 12 Tf 72 700 Td (revision %d) Tj ET" % k
        objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                      b"/Font << /F1 10 0 R >> >> /Contents %d 0 R >>" % (100 + k))
        objects[100 + k] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
        offsets = {}
        for num, body in sorted(objects.items()):
            offsets[num] = len(out)
            out += b"%d 0 obj\n%s\nendobj\n" % (num, body)
        objects = {}
        at = len(out)
        out += b"xref\n"
        for num, offset in sorted(offsets.items()):
            out += b"%d 1\n%010d 00000 n\r\n" % (num, offset)
        out += b"trailer\n<< /Size %d /Root 1 0 R" % (100 + count)
        if prev is not None:
            out += b" /Prev %d" % prev
        out += b" >>\nstartxref\n%d\n%%%%EOF\n" % at
        prev = at
    return bytes(out)


def time_revisions(korvane_core, count, rounds):
    doc = korvane_core.Document(many_revisions(count))
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        doc.redact_pages_bytes({0: [[0.0, 0.0, 612.0, 396.0]]})
        best = min(best, time.perf_counter() - start)
    return best


def main():
    locale.setlocale(locale.LC_ALL, "C")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"))
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--revisions", type=int, default=4000)
    parser.add_argument("--no-files", action="store_true", help="the revision row alone")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    tag = f"py{sys.version_info[0]}{sys.version_info[1]}"
    sys.path.insert(0, os.path.join(args.build, tag))
    import korvane_core

    files = [] if args.no_files else args.files or corpus_files()
    if not files and not args.no_files:
        sys.exit("no bench files")
    summary = []
    for path in files:
        best_ours = best_theirs = float("inf")
        for _ in range(args.rounds):
            seconds, pages, size = run_ours(korvane_core, path)
            best_ours = min(best_ours, seconds)
            seconds_theirs, pages_theirs = run_pymupdf(path)
            best_theirs = min(best_theirs, seconds_theirs)
        name = os.path.basename(path)
        print(f"{name}: {pages} pages; ours {best_ours:.3f} s ({size} bytes); "
              f"pymupdf {best_theirs:.3f} s ({pages_theirs} pages)")
        summary.append(f"{name}: redaction speed ratio ours/pymupdf: {best_theirs / best_ours:.2f}")
    one = time_revisions(korvane_core, args.revisions, args.rounds)
    four = time_revisions(korvane_core, 4 * args.revisions, args.rounds)
    print(f"revisions: {args.revisions} in {one:.3f} s; {4 * args.revisions} in {four:.3f} s")
    summary.append(f"revisions: time ratio 4x/1x: {four / one:.2f}")
    print("\n".join(summary))


if __name__ == "__main__":
    main()
