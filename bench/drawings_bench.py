#!/usr/bin/env python3
"""Drawing-list speed of korvane_core's Document.get_drawings against PyMuPDF, side by side.

Every page of each file: ours through get_drawings, PyMuPDF through page.get_drawings(). Each
(side, file) runs in its own child process of the same interpreter; the document is opened
before the clock starts.

    bench/drawings_bench.py [--build BUILD_DIR] [--corpus DIR] [--max-pages N] [--rounds N]
                            [FILE.pdf ...]

Run it with Debian's python3 (which has python3-fitz) and build/py311. The last lines read
`<file>: drawings speed ratio ours/pymupdf: X` (the median over the rounds), higher is better.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import page_loop_bench  # noqa: E402

if __name__ == "__main__":
    page_loop_bench.main(__doc__, "doc.get_drawings(i)", "doc[i].get_drawings()", "drawings")
