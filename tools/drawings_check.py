#!/usr/bin/env python3
"""Checks over every page of the corpus (20 a file at most) that the boxes of get_drawings are
where PyMuPDF's get_drawings() puts the same paths, on the pages where both list as many items.

    python3 tools/drawings_check.py [--build BUILD_DIR] [--max-pages N] [--tolerance UNITS]
                                    [CORPUS_DIR]

Run it with a python3 that has python3-fitz (Debian's) and the build's module of the same
version. PyMuPDF gives one path for a fill and a stroke of one operator ("fs"), where ours gives
a fill item and a stroke item: its paths are counted as ours would be. Its boxes are those of
the unrotated page, turned here by the page's rotation matrix; a stroke's box leaves out the
line, grown here by half its width as ours is. Its list holds the paths inside forms, which ours
does not, so such pages count as disagreeing. An item off is also held against the box of the
points of PyMuPDF's own path, which its rect does not always cover. CORPUS_DIR defaults to
$KORVANE_CORPUS_DIR, else ../shared/corpus beside the source tree. Prints each page with items
off by more than the tolerance (3 units), then the counts; exits 1 when an item is off.
"""
import argparse
import os
import pathlib
import sys

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]


def default_corpus():
    configured = os.environ.get("KORVANE_CORPUS_DIR")
    return pathlib.Path(configured) if configured else SOURCE_DIR.parent / "shared" / "corpus"


def points_box(path, fitz):
    """The box of the points of a PyMuPDF path's own items."""
    box = fitz.Rect(path["rect"])
    for item in path["items"]:
        for value in item[1:]:
            if isinstance(value, fitz.Point):
                box |= value
            elif isinstance(value, fitz.Rect):
                box |= value
            elif isinstance(value, fitz.Quad):
                box |= value.rect
    return box


def pymupdf_boxes(page, fitz):
    """PyMuPDF's paths as our items: (type, its box, the box of its items' points), each box in
    display coordinates, in order."""
    boxes = []
    for path in page.get_drawings():
        kinds = {"f": ["fill"], "s": ["stroke"], "fs": ["fill", "stroke"]}.get(path["type"], [])
        half = (path.get("width") or 0) / 2 if "stroke" in kinds else 0
        pair = []
        for rect in (fitz.Rect(path["rect"]), points_box(path, fitz)):
            rect = rect * page.rotation_matrix
            pair.append((rect.x0 - half, rect.y0 - half, rect.x1 + half, rect.y1 + half))
        boxes.extend((kind, pair[0], pair[1]) for kind in kinds)
    return boxes


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus", nargs="?", default=str(default_corpus()))
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"))
    parser.add_argument("--max-pages", type=int, default=20)
    parser.add_argument("--tolerance", type=float, default=3.0)
    args = parser.parse_args()
    sys.path.insert(0, str(pathlib.Path(args.build) / ("py%d%d" % sys.version_info[:2])))
    import fitz
    import korvane_core

    files = sorted(pathlib.Path(args.corpus).rglob("*.pdf"))
    if not files:
        sys.exit(f"no PDF files under {args.corpus}")
    pages = with_drawings = agreeing = items = off = failed = 0
    pages_off = off_points = 0
    for path in files:
        try:
            ours_doc = korvane_core.Document(str(path))
            theirs_doc = fitz.open(str(path))
        except Exception as error:  # noqa: BLE001 - a file either side cannot open is listed
            print(f"not opened: {path.name}: {error}")
            continue
        if theirs_doc.needs_pass:
            print(f"left out: {path.name}: PyMuPDF needs its password")
            continue
        count = min(ours_doc.page_count(), len(theirs_doc), args.max_pages)
        for index in range(count):
            pages += 1
            try:
                ours = ours_doc.get_drawings(index)
                theirs = pymupdf_boxes(theirs_doc[index], fitz)
            except Exception as error:  # noqa: BLE001
                failed += 1
                print(f"failed: {path.name} page {index}: {error}")
                continue
            if not ours and not theirs:
                continue
            with_drawings += 1
            if len(ours) != len(theirs):
                continue
            agreeing += 1
            page_off = page_points = 0
            worst = 0.0
            for item, (kind, box, points) in zip(ours, theirs):
                items += 1
                apart = distance(item["scissor_clip"], box)
                if item["type"] == kind and apart <= args.tolerance:
                    continue
                page_off += 1
                worst = max(worst, apart)
                box_of_points = distance(item["scissor_clip"], points)
                if item["type"] == kind and box_of_points <= args.tolerance:
                    page_points += 1
            if page_off:
                off += page_off
                off_points += page_points
                pages_off += 1
                print(f"off: {path.name} page {index}: {page_off} of {len(ours)} items, "
                      f"by up to {worst:.2f}; {page_points} of them on the box of PyMuPDF's "
                      f"own points")
    print(f"{len(files)} files, {pages} pages, {with_drawings} with drawings, {agreeing} whose "
          f"counts agree ({items} items): {off} items off by more than {args.tolerance:g} units "
          f"on {pages_off} pages ({off_points} of them on the box of the points of PyMuPDF's "
          f"own path, which its rect leaves out); {failed} pages failed")
    sys.exit(1 if off else 0)


if __name__ == "__main__":
    main()
