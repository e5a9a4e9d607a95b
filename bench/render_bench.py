#!/usr/bin/env python3
"""Render speed of korvane_core's Document.render_page against PyMuPDF, side by side in one run.

Every page of each file at scale 1: ours through render_page (the RGBA samples as bytes), PyMuPDF
through page.get_pixmap(alpha=True). Each (side, file) runs in its own child process of the same
interpreter; the document is opened before the clock starts.

    bench/render_bench.py [--build BUILD_DIR] [--corpus DIR] [--max-pages N] [--rounds N]
                          [FILE.pdf ...]

Run it with Debian's python3 (which has python3-fitz) and build/py311. The last lines read
`<file>: render speed ratio ours/pymupdf: X` (the median over the rounds), higher is better.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import page_loop_bench  # noqa: E402

if __name__ == "__main__":
    page_loop_bench.main(__doc__, "doc.render_page(i, 1.0)", "doc[i].get_pixmap(alpha=True)",
                         "render")
