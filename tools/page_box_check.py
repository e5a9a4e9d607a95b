#!/usr/bin/env python3
"""Checks over every page of the corpus (20 a file at most) that the page box of the text is the
rendered page: page_rect equals the size of render_page at scale 1, and a clip of the page's
middle quarter at scale 2 has the clip's size (the pixels it touches), each within one pixel.

    python3 tools/page_box_check.py [--build BUILD_DIR] [--max-pages N] [CORPUS_DIR]

CORPUS_DIR defaults to $KORVANE_CORPUS_DIR, else ../shared/corpus beside the source tree.
Prints each page that differs and each page that does not render (with the error), then the
counts; exits 1 when a page differs.
"""
import argparse
import math
import os
import pathlib
import sys

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]


def default_corpus():
    configured = os.environ.get("KORVANE_CORPUS_DIR")
    return pathlib.Path(configured) if configured else SOURCE_DIR.parent / "shared" / "corpus"


def close(a, b):
    return abs(a - b) <= 1


def check_page(doc, index):
    """None when the page agrees, else what differs."""
    x0, y0, x1, y1 = doc.page_rect(index)
    width, height = x1 - x0, y1 - y0
    whole = doc.render_page(index, 1.0)
    if not (close(whole["width"], width) and close(whole["height"], height)):
        return f"page_rect {width:g} x {height:g}, rendered {whole['width']} x {whole['height']}"
    quarter = (width / 4, height / 4, 3 * width / 4, 3 * height / 4)
    clipped = doc.render_page(index, 2.0, quarter)
    # The pixels the clip touches: its edges at scale 2 rounded outwards.
    touched = (math.ceil(quarter[2] * 2) - math.floor(quarter[0] * 2),
               math.ceil(quarter[3] * 2) - math.floor(quarter[1] * 2))
    if not (close(clipped["width"], touched[0]) and close(clipped["height"], touched[1])):
        return (f"middle quarter at scale 2 touches {touched[0]} x {touched[1]} pixels, "
                f"is {clipped['width']} x {clipped['height']}")
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus", nargs="?", default=str(default_corpus()))
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"))
    parser.add_argument("--max-pages", type=int, default=20)
    args = parser.parse_args()
    sys.path.insert(0, str(pathlib.Path(args.build) / ("py%d%d" % sys.version_info[:2])))
    import korvane_core

    files = sorted(pathlib.Path(args.corpus).rglob("*.pdf"))
    if not files:
        sys.exit(f"no PDF files under {args.corpus}")
    pages = agreeing = differing = not_rendered = unopened = 0
    for path in files:
        try:
            doc = korvane_core.Document(str(path))
        except RuntimeError as error:
            unopened += 1
            print(f"not opened: {path.name}: {error}")
            continue
        for index in range(min(doc.page_count(), args.max_pages)):
            pages += 1
            try:
                difference = check_page(doc, index)
            except (RuntimeError, MemoryError) as error:
                not_rendered += 1
                print(f"not rendered: {path.name} page {index}: {error}")
                continue
            if difference is None:
                agreeing += 1
            else:
                differing += 1
                print(f"differs: {path.name} page {index}: {difference}")
    print(f"{len(files)} files ({unopened} not opened), {pages} pages: {agreeing} agree, "
          f"{differing} differ, {not_rendered} not rendered")
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
