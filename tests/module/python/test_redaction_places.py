"""Text that a page draws through a tiling pattern's cell, a soft mask's group or a form or font
named with #xx escapes is removed under a rectangle like any other, checked by reading the output
and every earlier revision of it (the file cut after each %%EOF) with our own extraction, PyMuPDF
and pdftotext."""
import re
import subprocess

import pytest

from conftest import HELVETICA, build_pdf
from korvane_core import Document
from test_redaction import pymupdf_page_texts, qpdf_reachable, require_tool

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
