"""Text that a page draws through a tiling pattern's cell, a soft mask's group or a form or font
named with #xx escapes is removed under a rectangle like any other, checked by reading the output
and every earlier revision of it (the file cut after each %%EOF) with our own extraction, PyMuPDF
and pdftotext."""
import re
import subprocess

import pytest

from conftest import HELVETICA, build_pdf
from korvane_core import Document
from test_redaction import pymupdf_page_texts, qpdf_reachable, require_tool, run_pymupdf

# Display coordinates of the page (612 x 792): the rectangle covers y 300 to 500 from the top,
# the band where each case draws its secret; KEEPWORD stays at y 72 and OTHERPAGE on page 1.
RECT = [0, 300, 612, 500]
PAGE_TEXT = "BT /F1 12 Tf 72 720 Td (KEEPWORD) Tj ET\n"
# A cell of 150 x 30 whose first repetition lies at (72, 400) in the page's default space.
CELL = "BT /F1 10 Tf 5 10 Td (CELLSECRET) Tj ET"
FORM_TEXT = "BT /F1 12 Tf 72 400 Td (FORMSECRET) Tj ET"
FONT_RES = "/Font << /F1 100 0 R >>"


def stream(data, entries=""):
    return f"<< {entries} /Length {len(data)} >>\nstream\n{data}\nendstream"


def pattern(content=CELL, paint_type=1, resources=FONT_RES, matrix="1 0 0 1 72 400"):
    return stream(content, f"/Type /Pattern /PatternType 1 /PaintType {paint_type} /TilingType 1 "
                           f"/BBox [0 0 150 30] /XStep 150 /YStep 30 /Matrix [{matrix}] "
                           f"/Resources << {resources} >>")


def form(content=FORM_TEXT, resources=FONT_RES, extra=""):
    return stream(content, f"/Type /XObject /Subtype /Form /BBox [0 0 612 792] {extra} "
                           f"/Resources << {resources} >>")


MASK_STATE = "<< /Type /ExtGState /SMask << /S /Luminosity /G 61 0 R >> >>"
FILL_PAINT = "/Pattern cs /P0 scn 72 400 300 60 re f\n"


def case_pdf(page0, resources0, objects, page1=None, resources1=None):
    """Page 0 draws PAGE_TEXT then page0; page 1, when given, draws page1 and OTHERPAGE."""
    objs = [(100, HELVETICA)] + list(objects)
    c0 = PAGE_TEXT + page0
    objs.append((50, stream(c0)))
    fonts0 = "" if "/Font" in resources0 else FONT_RES
    pages = [f"/MediaBox [0 0 612 792] /Resources << {fonts0} {resources0} >> /Contents 50 0 R"]
    if page1 is not None:
        c1 = "BT /F1 12 Tf 72 720 Td (OTHERPAGE) Tj ET\n" + page1
        objs.append((51, stream(c1)))
        pages.append(f"/MediaBox [0 0 612 792] /Resources << {FONT_RES} {resources1} >> "
                     "/Contents 51 0 R")
    return build_pdf(pages, extra_objects=objs)


# name: (pdf, secret, whether page 1 keeps drawing the secret's stream[, rectangle])
CASES = {
    "pattern cell by fill, scn": (
        case_pdf(FILL_PAINT, "/Pattern << /P0 60 0 R >>", [(60, pattern())]),
        "CELLSECRET", False),
    "pattern cell by stroke, SCN": (
        case_pdf("/Pattern CS /P0 SCN 20 w 72 420 m 372 420 l S\n",
                 "/Pattern << /P0 60 0 R >>", [(60, pattern())]),
        "CELLSECRET", False),
    "uncoloured pattern through a named /Pattern space": (
        case_pdf("/Cs0 cs 0.2 /P0 scn 72 400 300 60 re f\n",
                 "/ColorSpace << /Cs0 [/Pattern /DeviceGray] >> /Pattern << /P0 60 0 R >>",
                 [(60, pattern(paint_type=2))]),
        "CELLSECRET", False),
    # The pattern matrix maps the cell into the form's space: the form moves it to the band.
    "pattern painted in a form": (
        case_pdf("q 1 0 0 1 0 -300 cm /X Do Q\n", "/XObject << /X 62 0 R >>",
                 [(60, pattern(matrix="1 0 0 1 72 700")),
                  (62, form("/Pattern cs /P0 scn 72 700 300 60 re f",
                            FONT_RES + " /Pattern << /P0 60 0 R >>"))]),
        "CELLSECRET", False),
    "form drawn in a pattern cell": (
        case_pdf(FILL_PAINT, "/Pattern << /P0 60 0 R >>",
                 [(60, pattern("q /Fm Do Q", resources=FONT_RES + " /XObject << /Fm 62 0 R >>")),
                  (62, stream(CELL, "/Type /XObject /Subtype /Form /BBox [0 0 150 30] "
                                    f"/Resources << {FONT_RES} >>"))]),
        "CELLSECRET", False),
    # Repetitions of repetitions are not followed: the inner cell loses every glyph in reach.
    "pattern painted in a pattern's cell": (
        case_pdf(FILL_PAINT, "/Pattern << /P0 60 0 R >>",
                 [(60, pattern("/Pattern cs /P1 scn 0 0 150 30 re f",
                               resources=FONT_RES + " /Pattern << /P1 63 0 R >>")),
                  (63, pattern(matrix="1 0 0 1 0 0"))]),
        "CELLSECRET", False),
    "soft mask group": (
        case_pdf("q /GS1 gs 0 0 1 rg 0 0 612 792 re f Q\n",
                 f"/ExtGState << /GS1 {MASK_STATE} >>",
                 [(61, form(extra="/Group << /S /Transparency /CS /DeviceGray >>"))]),
        "FORMSECRET", False),
    # The group lies where the space stood at gs (y 400), not where the mask is painted.
    "soft mask group drawn where gs sets it": (
        case_pdf("q 1 0 0 1 0 300 cm /GS1 gs 1 0 0 1 0 -300 cm 0 0 612 792 re f Q\n",
                 "/ExtGState << /GS1 70 0 R >>",
                 [(70, MASK_STATE), (61, form("BT /F1 12 Tf 72 100 Td (FORMSECRET) Tj ET",
                                              extra="/Group << /S /Transparency >>"))]),
        "FORMSECRET", False),
    "escaped form name": (
        case_pdf("/F#6d0 Do\n", "/XObject << /Fm0 62 0 R >>", [(62, form())]),
        "FORMSECRET", False),
    # Two em wide glyphs: read with the font's widths SECRET lies in the rectangle's reach,
    # with the widths of a font not found it would lie at x 112 onwards, off to the left.
    "escaped font name": (
        case_pdf("BT /F#32 10 Tf 72 400 Td (ABCDEFSECRET) Tj ET\n",
                 "/Font << /F1 100 0 R /F2 101 0 R >>",
                 [(101, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                        "/LastChar 126 /Widths [" + " ".join(["2000"] * 95) + "] >>")]),
        "SECRET", False, [185, 300, 612, 500]),
    "escaped names in the resource keys": (
        case_pdf("/Fm0 Do /GS1 gs\n", "/XObject << /F#6d0 62 0 R >> /ExtGState << /G#531 << "
                 "/SMask << /S /Luminosity /G 61 0 R >> >> >>",
                 [(62, form()), (61, form("BT /F1 12 Tf 72 380 Td (MASKSECRET) Tj ET"))]),
        "SECRET", False),
    # A name written twice counts by its last entry; keys count by their decoded names.
    "pattern named twice": (
        case_pdf(FILL_PAINT, "/Pattern << /P0 64 0 R /P0 60 0 R >>",
                 [(60, pattern()), (64, pattern("0 0 1 rg 0 0 150 30 re f"))]),
        "CELLSECRET", False),
    "graphics state named twice": (
        case_pdf("q /GS1 gs 0 0 1 rg 0 0 612 792 re f Q\n",
                 f"/ExtGState << /GS1 << /CA 1 >> /GS1 {MASK_STATE} >>",
                 [(61, form(extra="/Group << /S /Transparency /CS /DeviceGray >>"))]),
        "FORMSECRET", False),
    "escaped /SMask key": (
        case_pdf("q /GS1 gs 0 0 1 rg 0 0 612 792 re f Q\n",
                 "/ExtGState << /GS1 << /Type /ExtGState /SM#61sk << /S /Luminosity /G 61 0 R >> "
                 ">> >>",
                 [(61, form(extra="/Group << /S /Transparency /CS /DeviceGray >>"))]),
        "FORMSECRET", False),
    "pattern shared with a page that keeps it": (
        case_pdf(FILL_PAINT, "/Pattern << /P0 60 0 R >>", [(60, pattern())],
                 FILL_PAINT, "/Pattern << /P0 60 0 R >>"),
        "CELLSECRET", True),
    "soft mask shared with a page that keeps it": (
        case_pdf("q /GS1 gs 0 0 612 792 re f Q\n", "/ExtGState << /GS1 70 0 R >>",
                 [(70, MASK_STATE), (61, form())],
                 "q /GS1 gs 0 0 612 792 re f Q\n", "/ExtGState << /GS1 70 0 R >>"),
        "FORMSECRET", True),
}


def pdftotext_pages(path):
    run = subprocess.run([require_tool("pdftotext"), "-q", str(path), "-"], capture_output=True)
    pages = run.stdout.decode("utf-8", "replace").split("\f")
    return pages[:-1] if pages and pages[-1] == "" else pages


def reader_pages(path):
    """Each reader's text of every page of the file at path."""
    doc = Document(path.read_bytes())
    return {"ours": [doc.get_text_plain(i) for i in range(doc.page_count())],
            "PyMuPDF": pymupdf_page_texts(path), "pdftotext": pdftotext_pages(path)}


def revision_prefixes(data):
    """The file as each revision left it: cut after each %%EOF and its line end."""
    return [data[:m.end()] for m in re.finditer(rb"%%EOF[\r\n]*", data)]


def pymupdf_words(path):
    """(word, (x0, top, x1, bottom)) of page 0 as PyMuPDF reads it."""
    script = ("import sys, fitz\n"
              "doc = fitz.open(sys.argv[1])\n"
              "for w in doc[0].get_text('words'): print(*w[:5], sep='\\t')")
    rows = [line.split("\t") for line in run_pymupdf(script, path).splitlines()]
    return [(row[4], tuple(float(v) for v in row[:4])) for row in rows]


def pdftotext_words(path):
    """The same as pdftotext -bbox reads it."""
    run = subprocess.run([require_tool("pdftotext"), "-q", "-bbox", "-f", "1", "-l", "1",
                          str(path), "-"], capture_output=True, text=True)
    pattern = (r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">'
               r'([^<]*)</word>')
    return [(m[5], tuple(float(v) for v in m.groups()[:4]))
            for m in re.finditer(pattern, run.stdout)]


def reader_words(path):
    """Each reader's words of page 0 with their boxes; ours are the spans of get_dict."""
    doc = Document(path.read_bytes())
    ours = [(span["text"], tuple(span["bbox"])) for block in doc.get_dict(0)["blocks"]
            for line in block["lines"] for span in line["spans"]]
    return {"ours": ours, "PyMuPDF": pymupdf_words(path), "pdftotext": pdftotext_words(path)}


def inside(box, rect):
    """Whether the centre of box lies in rect (both x0, top, x1, bottom)."""
    x, y = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    return rect[0] <= x <= rect[2] and rect[1] <= y <= rect[3]


def qpdf_report(path):
    """qpdf --check's exit code and the lines that report problems, the file's name left out."""
    run = subprocess.run([require_tool("qpdf"), "--check", str(path)], capture_output=True,
                         text=True)
    lines = run.stdout.splitlines() + run.stderr.splitlines()
    return run.returncode, {line.replace(str(path), "FILE") for line in lines
                            if "WARNING" in line or "error" in line.lower()}


def check_every_revision(tmp_path, source, out, rect, gone, kept):
    """Every revision cut from out, read by qpdf (no problem the source lacks), by our
    get_dict and get_text_plain, by PyMuPDF and by pdftotext, words and plain text: no word
    holding one of gone lies in rect, and each shows only as often as kept says (word: its
    places outside rect), and that in the last revision only; the last revision shows each
    word of kept exactly there."""
    source_path = tmp_path / "source.pdf"
    source_path.write_bytes(source)
    baseline = qpdf_report(source_path)
    prefixes = revision_prefixes(out)
    assert len(prefixes) == 2 and prefixes[-1] == out
    for i, prefix in enumerate(prefixes):
        path = tmp_path / f"rev{i}.pdf"
        path.write_bytes(prefix)
        code, problems = qpdf_report(path)
        assert code == baseline[0] and problems <= baseline[1], (i, problems)
        last = i == len(prefixes) - 1
        expected = {word: kept.get(word, 0) if last else 0 for word in gone}
        for reader, words in reader_words(path).items():
            where = f"{reader}, revision {i}"
            for word in gone:
                found = [box for w, box in words if word in w]
                assert not [box for box in found if inside(box, rect)], (where, word, words)
                assert len(found) == expected[word], (where, word, words)
            if last:
                for word, places in kept.items():
                    assert len([w for w, box in words if word in w and not inside(box, rect)]) \
                        == places, (where, word, words)
        for reader, pages in reader_pages(path).items():
            for word in gone:
                assert pages[0].count(word) == expected[word], (reader, i, word, pages[0])


@pytest.mark.parametrize("name", sorted(CASES))
def test_text_drawn_through_every_place_is_removed(tmp_path, name):
    pdf, secret, shared, rect = (CASES[name] + (RECT,))[:4]
    before = tmp_path / "before.pdf"
    before.write_bytes(pdf)
    # Some reader shows the secret on page 0 before: the fixture draws it where readers look.
    assert any(secret in pages[0] for pages in reader_pages(before).values())
    doc = Document(pdf)
    out = doc.redact_pages_bytes({0: [rect]})
    prefixes = revision_prefixes(out)
    assert len(prefixes) == 2 and prefixes[-1] == out
    for i, prefix in enumerate(prefixes):
        path = tmp_path / f"rev{i}.pdf"
        path.write_bytes(prefix)
        if not shared:
            assert secret.encode() not in qpdf_reachable(path), f"qpdf, revision {i}"
        for reader, pages in reader_pages(path).items():
            where = f"{reader}, revision {i}"
            assert secret not in pages[0], where
            if i == len(prefixes) - 1:
                assert "KEEPWORD" in pages[0], where
                if len(pages) > 1:
                    assert "OTHERPAGE" in pages[1], where
            if shared and reader == "PyMuPDF":
                # The other page still draws the stream, in every revision: PyMuPDF reads the
                # text of both places.
                assert secret in pages[1], where
    if not shared:
        assert secret.encode() not in out


def test_whole_page_rectangle_leaves_no_text_in_any_place(tmp_path):
    """[-inf, -inf, inf, inf] reaches every repetition of every cell and every mask."""
    inf = float("inf")
    for name, (pdf, secret, *_) in sorted(CASES.items()):
        out = Document(pdf).redact_pages_bytes({0: [[-inf, -inf, inf, inf]]})
        path = tmp_path / "out.pdf"
        path.write_bytes(out)
        for reader, pages in reader_pages(path).items():
            assert secret not in pages[0] and "KEEPWORD" not in pages[0], (name, reader)


@pytest.mark.parametrize("paint, keeps", [
    # Painted far from the rectangle: the cell's repetitions there are not under it.
    ("/Pattern cs /P0 scn 72 700 300 60 re f\n", True),
    # Painted under it, then the colour changes before anything else is painted.
    ("/Pattern cs /P0 scn 72 400 300 60 re f 0 g 72 650 300 60 re f\n", False),
    # q/Q brings the pattern back as the colour of the path painted far off.
    ("/Pattern cs /P0 scn q 0 g 72 400 300 60 re f Q 72 700 300 60 re f\n", True),
])
def test_cell_keeps_text_when_no_painted_repetition_is_under_the_rectangle(tmp_path, paint,
                                                                           keeps):
    pdf = case_pdf(paint, "/Pattern << /P0 60 0 R >>", [(60, pattern())])
    out = Document(pdf).redact_pages_bytes({0: [RECT]})
    path = tmp_path / "out.pdf"
    path.write_bytes(out)
    assert ("CELLSECRET" in pymupdf_page_texts(path)[0]) == keeps
    assert (b"CELLSECRET" in out) == keeps


@pytest.mark.parametrize("name, word, x0", [
    ("escaped form name", "FORMSECRET", 72),
    ("escaped names in the resource keys", "FORMSECRET", 72),
    # Found, the font's two em widths put the S of SECRET at 72 + 6 x 20.
    ("escaped font name", "SECRET", 192),
])
def test_extraction_looks_names_up_with_escapes_decoded(name, word, x0):
    doc = Document(CASES[name][0])
    chars = [c for block in doc.get_rawdict(0)["blocks"] for line in block["lines"]
             for span in line["spans"] for c in span["chars"]]
    text = "".join(c["c"] for c in chars)
    assert word in text
    assert chars[text.index(word)]["bbox"][0] == pytest.approx(x0, abs=0.5)


def test_place_that_cannot_be_rewritten_fails_the_page():
    """A cell without resources of its own draws a form that loses text: the form's copy would
    need a name in every resource dictionary the cell borrows from."""
    cell = stream("/Fm Do", "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                            "/BBox [0 0 150 30] /XStep 150 /YStep 30 /Matrix [1 0 0 1 72 400]")
    fm = stream(CELL, f"/Subtype /Form /BBox [0 0 150 30] /Resources << {FONT_RES} >>")
    pdf = case_pdf(FILL_PAINT, "/Pattern << /P0 60 0 R >> /XObject << /Fm 62 0 R >>",
                   [(60, cell), (62, fm)])
    doc = Document(pdf)
    with pytest.raises(RuntimeError, match="cannot redact page 0: a pattern without resources"):
        doc.redact_pages_bytes({0: [RECT]})
    assert "KEEPWORD" in doc.get_text_plain(0)


def cycle_pdf(pair):
    """Form 62 draws FORMSECRET at y 400 (under RECT), then itself 30 points lower, or form 63,
    which draws form 62 30 points lower: readers end the cycle there, so each placement of the
    form shows the word once. The page draws it in its place and 300 points lower (y 100)."""
    again = "q 1 0 0 1 0 -30 cm /Again Do Q"
    if pair:
        objects = [(62, form(FORM_TEXT + " /Next Do", FONT_RES + " /XObject << /Next 63 0 R >>")),
                   (63, form(again, FONT_RES + " /XObject << /Again 62 0 R >>"))]
    else:
        objects = [(62, form(FORM_TEXT + " " + again, FONT_RES + " /XObject << /Again 62 0 R >>"))]
    return case_pdf("/Fm Do q 1 0 0 1 0 -300 cm /Fm Do Q\n", "/XObject << /Fm 62 0 R >>", objects)


@pytest.mark.parametrize("pair", [False, True], ids=["itself", "a pair"])
def test_form_drawn_again_inside_itself_shows_nothing_removed(tmp_path, pair):
    """The copy for the placement under the rectangle, a new object since the other placement
    keeps the original, must not draw the original where readers end the cycle: it would show
    FORMSECRET again 30 points lower, under the rectangle."""
    pdf = cycle_pdf(pair)
    before = tmp_path / "before.pdf"
    before.write_bytes(pdf)
    for reader, words in reader_words(before).items():
        assert [inside(box, RECT) for w, box in words if w == "FORMSECRET"] == [True, False], \
            reader
    out = Document(pdf).redact_pages_bytes({0: [RECT]})
    check_every_revision(tmp_path, pdf, out, RECT, ["FORMSECRET"],
                         {"FORMSECRET": 1, "KEEPWORD": 1})
