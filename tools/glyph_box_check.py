#!/usr/bin/env python3
"""Compares our character boxes with two other readers over every page of the corpus (20 a file
at most): PyMuPDF's rawdict characters and pdftotext's -bbox words as referee.

    python3 tools/glyph_box_check.py [--build BUILD_DIR] [--max-pages N] [--show N] [CORPUS_DIR]

Our characters are matched to PyMuPDF's by aligning the two pages' character sequences (spaces
left out); each PyMuPDF character is placed in the pdftotext word that holds its centre and its
letter. Along the line, the peers agree on an edge of a character's box when PyMuPDF's edge
lies inside that word's box (1 pt of slack), and ours is off there when it differs from
PyMuPDF's by more than 1 pt and more than a quarter of the font size. Across the line they
agree when the word's edges are PyMuPDF's, and ours is off when it covers less than half of
that extent (see off_edges). PyMuPDF off is the same test the other way round.

CORPUS_DIR defaults to $KORVANE_CORPUS_DIR, else ../shared/corpus beside the source tree. Prints
each page with characters of ours off (with up to --show examples), then the totals; exits 1
when any character of ours is off.
"""
import argparse
import difflib
import html
import os
import pathlib
import re
import subprocess
import sys

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]
SLACK = 1.0


def default_corpus():
    configured = os.environ.get("KORVANE_CORPUS_DIR")
    return pathlib.Path(configured) if configured else SOURCE_DIR.parent / "shared" / "corpus"


def rawdict_chars(page_dict):
    """(letter, box, font size, horizontal) of every non-space character, in the page's order.
    The further letters of a ligature, boxes without width along the line, are left out: they
    have no glyph of their own."""
    chars = []
    for block in page_dict["blocks"]:
        for line in block.get("lines", ()):
            dx, dy = line.get("dir", (1, 0))
            for span in line["spans"]:
                for ch in span["chars"]:
                    x0, y0, x1, y1 = ch["bbox"]
                    horizontal = abs(dx) >= abs(dy)
                    if not ch["c"].isspace() and (x1 > x0 if horizontal else y1 > y0):
                        chars.append((ch["c"], (x0, y0, x1, y1), span["size"], horizontal))
    return chars


WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">'
                  r'(.*?)</word>')


def pdftotext_pages(path, pages):
    """Per page, the (box, text) of each word pdftotext finds; None when it fails."""
    try:
        out = subprocess.run(["pdftotext", "-q", "-bbox", "-cropbox", "-l", str(pages), str(path),
                              "-"], capture_output=True, timeout=300, check=False).stdout
    except subprocess.TimeoutExpired:
        return None
    text = out.decode("utf-8", "replace")
    result = []
    for page in text.split("<page ")[1:]:
        result.append([((float(a), float(b), float(c), float(d)), html.unescape(w))
                       for a, b, c, d, w in WORD.findall(page)])
    return result


def word_of(char, words):
    """The word whose box holds the character's centre and whose text holds its letter."""
    letter, (x0, y0, x1, y1) = char[0], char[1]
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    for box, text in words:
        if (box[0] - SLACK <= cx <= box[2] + SLACK and box[1] - SLACK <= cy <= box[3] + SLACK
                and letter in text):
            return box
    return None


def inside(value, low, high):
    return low - SLACK <= value <= high + SLACK


def off_edges(ours, theirs, word, size, horizontal):
    """Edges where the word agrees with theirs and ours is off from theirs. Along the line an
    edge agrees when it lies inside the word, and ours is off by more than the margin. Across
    it the word's edges must be theirs (a word of one line and font is as tall as its letters),
    and ours is off when it covers less than half of their extent: where a line's top and
    bottom lie is a matter of the font's ascent and descent, which readers take from different
    entries (/Ascent or the /FontBBox), while a glyph drawn elsewhere misses most of it."""
    margin = max(SLACK, size / 4)
    along = 0 if horizontal else 1
    edges = [e for e in (along, along + 2)
             if inside(theirs[e], word[along], word[along + 2]) and abs(ours[e] - theirs[e]) > margin]
    across = 1 - along
    if all(abs(theirs[e] - word[e]) <= SLACK for e in (across, across + 2)):
        extent = theirs[across + 2] - theirs[across]
        overlap = min(ours[across + 2], theirs[across + 2]) - max(ours[across], theirs[across])
        if extent > 0 and overlap < extent / 2:
            edges += [across, across + 2]
    return edges


def same_line(a, b):
    """Whether two matched characters sit on one line: the alignment of two orders of lines can
    pair a letter with its like on another line."""
    across = 1 if a[3] else 0
    centre = lambda c: (c[1][across] + c[1][across + 2]) / 2
    reach = max(a[2], b[2], a[1][across + 2] - a[1][across], b[1][across + 2] - b[1][across])
    return abs(centre(a) - centre(b)) <= reach


def compare_page(ours, mupdf, words):
    """(ours off, PyMuPDF off, characters compared, examples of ours off)."""
    matcher = difflib.SequenceMatcher(None, [c[0] for c in ours], [c[0] for c in mupdf],
                                      autojunk=False)
    ours_off = mupdf_off = compared = 0
    # Two orders of the same letters can pair a letter with its like elsewhere on the line:
    # ours is off only when no PyMuPDF letter of its kind sits where ours does.
    letters = {}
    for c in mupdf:
        letters.setdefault(c[0], []).append(c)
    examples = []
    for block in matcher.get_matching_blocks():
        for k in range(block.size):
            o = ours[block.a + k]
            m = mupdf[block.b + k]
            if not same_line(o, m):
                continue
            word = word_of(m, words) or word_of(o, words)
            if word is None:
                continue
            compared += 1
            size = max(o[2], m[2])
            if off_edges(o[1], m[1], word, size, m[3]) and not any(
                    all(abs(u - v) <= max(SLACK, size / 4) for u, v in zip(o[1], c[1]))
                    for c in letters[o[0]]):
                ours_off += 1
                if len(examples) < 8:
                    examples.append((o[0], [round(v, 1) for v in o[1]],
                                     [round(v, 1) for v in m[1]], [round(v, 1) for v in word]))
            elif off_edges(m[1], o[1], word, size, o[3]):
                mupdf_off += 1
    return ours_off, mupdf_off, compared, examples


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus", nargs="?", default=str(default_corpus()))
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"))
    parser.add_argument("--max-pages", type=int, default=20)
    parser.add_argument("--show", type=int, default=3, help="examples printed per page")
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    if not build.name.startswith("py"):
        build = build / ("py%d%d" % sys.version_info[:2])
    sys.path.insert(0, str(build))
    import fitz  # PyMuPDF, the peer
    import korvane_core

    files = sorted(pathlib.Path(args.corpus).rglob("*.pdf"))
    if not files:
        sys.exit(f"no PDF files under {args.corpus}")
    totals = [0, 0, 0]
    pages_ours_off = pages_mupdf_off = pages = skipped = 0
    for path in files:
        try:
            doc = korvane_core.Document(str(path))
            peer = fitz.open(str(path))
        except (RuntimeError, fitz.FileDataError) as error:
            print(f"not opened: {path.name}: {error}")
            skipped += 1
            continue
        count = min(doc.page_count(), peer.page_count, args.max_pages)
        referee = pdftotext_pages(path, count) if count else []
        if referee is None or len(referee) < count:
            print(f"pdftotext gave no pages: {path.name}")
            skipped += 1
            continue
        for index in range(count):
            pages += 1
            try:
                ours = rawdict_chars(doc.get_rawdict(index))
            except (RuntimeError, MemoryError) as error:
                print(f"not extracted: {path.name} page {index}: {error}")
                continue
            page = peer[index]
            theirs = rawdict_chars(page.get_text("rawdict"))
            # PyMuPDF places the text on the unrotated page; ours and pdftotext's on the shown one.
            if page.rotation:
                turn = page.rotation_matrix
                theirs = [(c, tuple(fitz.Rect(b) * turn), s, h if page.rotation % 180 == 0 else not h)
                          for c, b, s, h in theirs]
            ours_off, mupdf_off, compared, examples = compare_page(ours, theirs, referee[index])
            totals[0] += ours_off
            totals[1] += mupdf_off
            totals[2] += compared
            pages_ours_off += ours_off > 0
            pages_mupdf_off += mupdf_off > 0
            if ours_off:
                print(f"ours off: {path.name} page {index}: {ours_off} of {compared} "
                      f"(PyMuPDF off: {mupdf_off})")
                for letter, o, m, w in examples[:args.show]:
                    print(f"    {letter!r} ours {o} PyMuPDF {m} word {w}")
    print(f"{len(files)} files ({skipped} skipped), {pages} pages, {totals[2]} characters "
          f"compared: ours off on {totals[0]} characters ({pages_ours_off} pages), PyMuPDF off "
          f"on {totals[1]} characters ({pages_mupdf_off} pages)")
    sys.exit(1 if totals[0] else 0)


if __name__ == "__main__":
    main()
