"""Glyphs where the renderer draws them, as Python sees them: the widths of the font a page is
drawn with (a substitute chosen by its flags, /W looked up as the renderer looks it up, /FirstChar
and /LastChar by reference), a redaction of the word as drawn, and page text that does not depend
on what was read before."""
import pytest

from conftest import SOURCE_DIR, build_pdf
from korvane_core import Document

FIXTURES = SOURCE_DIR / "tests" / "fonts" / "fixtures"

CID_SYSTEM = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"


def stream(data, entries=""):
    if isinstance(data, bytes):
        data = data.decode("latin-1")
    return f"<< /Length {len(data)} {entries}>>\nstream\n{data}\nendstream"


def font_page(shown, font_objects, extra=()):
    """One 600 x 800 page showing the string operand at 10 pt from (100, 700), font 5 as /F1."""
    return build_pdf(["/MediaBox [0 0 600 800] /Resources << /Font << /F1 5 0 R >> >> "
                      "/Contents 4 0 R"],
                     extra_objects=[(4, stream(f"BT /F1 10 Tf 100 700 Td {shown} Tj ET"))]
                     + list(font_objects) + list(extra))


def origins(doc, page=0):
    return [round(ch["origin"][0], 2) for block in doc.get_rawdict(page)["blocks"]
            for line in block["lines"] for span in line["spans"] for ch in span["chars"]
            if ch["c"] != " " or ch["bbox"][2] > ch["bbox"][0]]


PLACEMENTS = [
    ("a font outside the standard 14 with fixed pitch: Courier",
     "(iiWW)", [(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Monaco /FontDescriptor 6 0 R >>"),
                (6, "<< /Type /FontDescriptor /FontName /Monaco /Flags 33 >>")],
     [100, 106, 112, 118]),
    ("without a descriptor: Times-Roman",
     "(iiWW)", [(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Monaco >>")],
     [100, 102.78, 105.56, 115.0]),
    ("overlapping /W ranges: M found in none takes /DW",
     "<00030003004D004D>",
     [(5, "<< /Type /Font /Subtype /Type0 /BaseFont /ArialMT /Encoding /Identity-H "
          "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>"),
      (6, f"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT {CID_SYSTEM} "
          "/W [32 [719] 0 180 719 200 300 500] >>"),
      (7, stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 "
                 "begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0003> "
                 "<004D> <0041> endbfrange endcmap CMapName currentdict /CMap defineresource "
                 "pop end end"))],
     [100, 107.19, 114.38, 124.38]),
    ("/FirstChar and /LastChar by reference",
     "(ABB)", [(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 6 0 R "
                   "/LastChar 7 0 R /Widths [600 300] >>"), (6, "65"), (7, "66")],
     [100, 106, 109]),
]


@pytest.mark.parametrize("what,shown,objects,expected", PLACEMENTS, ids=[p[0] for p in PLACEMENTS])
def test_glyphs_are_placed_where_the_renderer_draws_them(what, shown, objects, expected):
    assert origins(Document(font_page(shown, objects))) == pytest.approx(expected, abs=0.01)


def test_a_redaction_of_the_drawn_word_takes_that_word():
    # Drawn with Courier, "SECRET" spans 100 to 136 and "KEEP" 142 to 166.
    doc = Document(font_page("(SECRET KEEP)", PLACEMENTS[0][2]))
    redacted = Document(doc.redact_pages_bytes({0: [(99, 92, 137, 101)]}))
    assert redacted.get_text_plain(0).split() == ["KEEP"]


def ink_marks_pages():
    """Two pages of a composite font over ink_marks.cff whose glyph 2 (an underscore, ink below
    0.1 em) stands at 65 codes of 65 blocks of 256, 3 pt under the page: page 0 shows the
    first 64, page 1 a T and the 65th."""
    program = (FIXTURES / "ink_marks.cff").read_bytes()
    blocks = 65
    table = bytearray(2 * ((blocks - 1) * 256 + 3))
    codes = []
    for block in range(blocks):
        table[2 * (block * 256 + 2) + 1] = 2
        codes.append(f"{block * 256 + 2:04X}")
    objects = [
        (5, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+InkMarks /Encoding /Identity-H "
            "/DescendantFonts [8 0 R] /ToUnicode 9 0 R >>"),
        (6, "<< /Type /FontDescriptor /FontName /ABCDEF+InkMarks /Flags 4 /Ascent 800 "
            "/Descent -200 /FontBBox [0 0 600 700] /FontFile3 7 0 R >>"),
        (7, stream(program, "/Subtype /CIDFontType0C ")),
        (8, f"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+InkMarks {CID_SYSTEM} "
            "/FontDescriptor 6 0 R /DW 600 /CIDToGIDMap 10 0 R >>"),
        (9, stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 "
                   "begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfchar <0001> "
                   "<0054> endbfchar 1 beginbfrange <0002> <4002> <005F> endbfrange endcmap "
                   "CMapName currentdict /CMap defineresource pop end end")),
        (10, stream(bytes(table))),
        (11, stream("BT /F1 12 Tf 1 0 0 1 72 -3 Tm <" + "".join(codes[:-1]) + "> Tj ET")),
        (12, stream("BT /F1 12 Tf 1 0 0 1 72 -3 Tm <0001" + codes[-1] + "> Tj ET")),
    ]
    page = "/MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents {} 0 R"
    return build_pdf([page.format(11), page.format(12)], extra_objects=objects)


def test_a_page_reads_the_same_whatever_was_read_before():
    data = ink_marks_pages()
    alone = Document(data).get_text_plain(1)
    assert alone.strip() == "T"
    doc = Document(data)
    assert doc.get_text_plain(0).strip() == ""
    assert doc.get_text_plain(1) == alone
    doc.clear_page_cache()
    assert doc.get_text_plain(1) == alone
    assert Document(data).get_all_text().split("\f")[1] == alone
