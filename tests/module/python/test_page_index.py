"""One page index: every method of a Document, and the editor's imports, find the same pages,
in the same order, measured by the same boxes, whatever shape the page tree has."""
import json
import subprocess

import pytest

import korvane_core
from conftest import HELVETICA, objects_pdf
from korvane_core import PdfiumEditorDoc
from test_insert_text import sans  # noqa: F401  (fixture)
from test_redaction import pymupdf_page_texts, require_tool
from test_render_page import pixel

RED = (255, 0, 0, 255)
FONT = 90
RESOURCES = f"/Resources << /Font << /F1 {FONT} 0 R >> >>"


def tree_pdf(objects):
    """A file of the given objects (number to body text), object 1 its catalog; the font is
    added."""
    return objects_pdf({**objects, FONT: HELVETICA})


def stream(text):
    return f"<< /Length {len(text)} >>\nstream\n{text}\nendstream"


def content(word):
    """A word near the bottom left and a red square at the corner: one drawing."""
    return stream(f"BT /F1 12 Tf 10 50 Td ({word}) Tj ET 1 0 0 rg 0 0 20 20 re f")


def page(parent, width, contents, extra=""):
    return (f"<< /Type /Page /Parent {parent} 0 R /MediaBox [0 0 {width} 100] {RESOURCES} "
            f"/Contents {contents} 0 R {extra} >>")


CATALOG = "<< /Type /Catalog /Pages 2 0 R >>"
WORDS = {10: content("first"), 11: content("second")}


def nested_in_place():
    inner = f"<< /Type /Page /MediaBox [0 0 260 100] {RESOURCES} /Contents 10 0 R >>"
    return tree_pdf({1: CATALOG, 2: f"<< /Type /Pages /Kids [<< /Type /Pages /Kids [{inner}] >> "
                                   "4 0 R] /Count 2 >>",
                     4: page(2, 300, 11), **WORDS})


def deep_tree(depth):
    objects = {1: CATALOG, 2: "<< /Type /Pages /Kids [3 0 R 100 0 R] /Count 2 >>",
               3: page(2, 200, 10), 100 + depth: page(99 + depth, 300, 11), **WORDS}
    for num in range(100, 100 + depth):
        objects[num] = f"<< /Type /Pages /Kids [{num + 1} 0 R] /Count 1 >>"
    return tree_pdf(objects)


# name, file, the pages every reader of the Document finds as (width, height, text), the
# pages the editor imports from it (widths; None when it refuses), and what insertion on page 0
# says when it refuses (None when it inserts).
SHAPES = [
    ("two plain pages",
     tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
               3: page(2, 200, 10), 4: page(2, 300, 11), **WORDS}),
     [(200, 100, "first"), (300, 100, "second")], [200, 300], None),
    ("a page named twice",
     tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>",
               3: page(2, 200, 10), 4: page(2, 300, 11), **WORDS}),
     [(200, 100, "first"), (200, 100, "first"), (300, 100, "second")], [200, 200, 300], None),
    ("the root lists itself",
     tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>",
               3: page(2, 200, 10), **WORDS}),
     [(200, 100, "first")], [200], None),
    ("a kid that claims /Count 0",
     tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 2 >>",
               5: "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 0 >>",
               3: page(5, 200, 10), 4: page(2, 300, 11), **WORDS}),
     [(200, 100, "first"), (300, 100, "second")], [200, 300], None),
    ("a root that claims more pages than it holds",
     tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 9 >>",
               3: page(2, 200, 10), 4: page(2, 300, 11), **WORDS}),
     [(200, 100, "first"), (300, 100, "second")], [200, 300], None),
    ("kids that are a font, an annotation, the catalog and a number",
     tree_pdf({1: CATALOG,
               2: f"<< /Type /Pages /Kids [{FONT} 0 R 6 0 R 1 0 R 7 3 0 R] /Count 1 >>",
               6: "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>",
               3: page(2, 200, 10), **WORDS}),
     [(200, 100, "first")], [200], None),
    ("a stream in /Kids",
     tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [11 0 R 3 0 R] /Count 1 >>",
               3: page(2, 200, 10), **WORDS}),
     [(200, 100, "first")], [200], None),
    ("a page written in place in /Kids",
     tree_pdf({1: CATALOG,
               2: f"<< /Type /Pages /Kids [<< /Type /Page /Parent 2 0 R /MediaBox [0 0 250 100] "
                  f"{RESOURCES} /Contents 10 0 R >> 4 0 R] /Count 2 >>",
               4: page(2, 300, 11), **WORDS}),
     [(250, 100, "first"), (300, 100, "second")], [250, 300],
     "page 0 is written inside its parent's /Kids"),
    ("a page in place in a node in place", nested_in_place(),
     [(260, 100, "first"), (300, 100, "second")], [260, 300],
     "page 0 is written inside its parent's /Kids"),
    ("untyped nodes and pages",
     tree_pdf({1: CATALOG, 2: "<< /Kids [5 0 R 4 0 R] >>", 5: "<< /Kids [3 0 R] >>",
               3: f"<< /MediaBox [0 0 200 100] {RESOURCES} /Contents 10 0 R >>",
               4: page(2, 300, 11), **WORDS}),
     [(200, 100, "first"), (300, 100, "second")], [200, 300], None),
    ("a catalog whose /Pages is a page",
     tree_pdf({1: "<< /Type /Catalog /Pages 3 0 R >>", 3: page(1, 200, 10), **WORDS}),
     [(200, 100, "first")], [200], None),
    ("a deep tree", deep_tree(300),
     [(200, 100, "first"), (300, 100, "second")], [200, 300], None),
    # The editor builds a page tree of those pages, as every method of the Document reads them.
    ("no page tree: content streams stand for pages",
     tree_pdf({1: "<< /Type /Catalog >>", **WORDS}),
     [(595, 842, "first"), (595, 842, "second")], [595, 595], "no readable page tree"),
    ("boxes and rotation inherited from two levels",
     tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [5 0 R] /MediaBox [0 0 400 100] "
                              "/Rotate 90 >>",
               5: "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /CropBox [0 0 300 80] >>",
               3: f"<< /Type /Page /Parent 5 0 R {RESOURCES} /Contents 10 0 R >>", **WORDS}),
     [(80, 300, "first")], [80], None),
    ("/Rotate given as a reference",
     tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [3 0 R] >>",
               3: page(2, 200, 10, "/Rotate 7 0 R"), 7: "90", **WORDS}),
     [(100, 200, "first")], [100], None),
    ("lower-case box keys are no boxes",
     tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [3 0 R] >>",
               3: f"<< /Type /Page /Parent 2 0 R /mediabox [0 0 200 100] /cropbox [0 0 150 50] "
                  f"{RESOURCES} /Contents 10 0 R >>", **WORDS}),
     [(595, 842, "first")], [595], None),
]
IDS = [shape[0] for shape in SHAPES]


@pytest.mark.parametrize("name, pdf, pages, imported, refusal", SHAPES, ids=IDS)
def test_every_method_finds_the_same_pages(name, pdf, pages, imported, refusal):
    doc = korvane_core.Document(pdf)
    assert doc.page_count() == len(pages)
    for index, (width, height, text) in enumerate(pages):
        rect = doc.page_rect(index)
        assert [round(v) for v in rect] == [0, 0, width, height], index
        assert doc.get_text_plain(index).strip() == text, index
        rendered = doc.render_page(index)
        assert (rendered["width"], rendered["height"]) == (width, height), index
        drawings = doc.get_drawings(index)
        assert [d["fill_color"]["components"] for d in drawings] == [[1.0, 0.0, 0.0]], index
    for method in ("render_page", "get_text_plain", "page_rect"):
        with pytest.raises(RuntimeError):
            getattr(doc, method)(len(pages))
    assert doc.get_drawings(len(pages)) == []


@pytest.mark.parametrize("name, pdf, pages, imported, refusal", SHAPES, ids=IDS)
def test_the_editor_imports_the_same_pages(name, pdf, pages, imported, refusal):
    dest = PdfiumEditorDoc()
    if imported is None:
        with pytest.raises(RuntimeError) as caught:
            dest.import_pages(PdfiumEditorDoc(pdf), "")
        assert "has no page tree" in str(caught.value)
        return
    dest.import_pages(PdfiumEditorDoc(pdf), "")
    saved = korvane_core.Document(dest.save())
    assert [round(saved.page_rect(i)[2]) for i in range(saved.page_count())] == imported
    # A range counts the pages as the index does: the last page is the last one listed.
    last = PdfiumEditorDoc()
    last.import_pages(PdfiumEditorDoc(pdf), str(len(imported)))
    assert korvane_core.Document(last.save()).get_text_plain(0).strip() == pages[-1][2]


@pytest.mark.parametrize("name, pdf, pages, imported, refusal", SHAPES, ids=IDS)
def test_insertion_takes_the_same_page_zero(name, pdf, pages, imported, refusal, sans):
    doc = korvane_core.Document(pdf)
    box = [{"text": "Inserted", "rect": [5, 5, 75, 25], "color": [0, 0, 0], "size": 10}]
    if refusal is not None:
        with pytest.raises(RuntimeError) as caught:
            doc.insert_text_to_pages_json(json.dumps({"0": box}), sans)
        assert refusal in str(caught.value)
        assert "out of range" not in str(caught.value)
        return
    out = korvane_core.Document(doc.insert_text_to_pages_json(json.dumps({"0": box}), sans))
    assert out.page_count() == len(pages)
    assert sorted(out.get_text_plain(0).split()) == sorted([pages[0][2], "Inserted"])


@pytest.mark.parametrize("name, pdf, pages, imported, refusal", SHAPES, ids=IDS)
def test_redaction_takes_the_same_page_zero(name, pdf, pages, imported, refusal):
    doc = korvane_core.Document(pdf)
    everything = {0: [[-1e9, -1e9, 1e9, 1e9]]}
    if refusal is not None:
        with pytest.raises(RuntimeError) as caught:
            doc.redact_pages_bytes(everything)
        assert refusal.replace("page 0 is", "it is") in str(caught.value)
        return
    out = korvane_core.Document(doc.redact_pages_bytes(everything))
    assert out.page_count() == len(pages)
    assert out.get_text_plain(0).strip() == ""
    if len(pages) > 1:
        assert out.get_text_plain(len(pages) - 1).strip() == pages[-1][2]


def test_render_draws_the_page_that_text_reads():
    # A kid claiming /Count 0 sent the page services to the second page for index 0: the
    # first page draws its square at the left, the second at the right.
    pdf = tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 2 >>",
                    5: "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 0 >>",
                    3: page(5, 200, 10), 4: page(2, 200, 12),
                    10: stream("1 0 0 rg 0 0 20 20 re f"),
                    12: stream("1 0 0 rg 180 0 20 20 re f")})
    doc = korvane_core.Document(pdf)
    first, second = doc.render_page(0), doc.render_page(1)
    assert pixel(first, 5, 95) == RED and pixel(first, 195, 95) != RED
    assert pixel(second, 195, 95) == RED and pixel(second, 5, 95) != RED


def test_a_page_the_page_services_read_otherwise_says_why():
    # A dictionary holding a stray ")": the document core steps over it, MuPDF's parser refuses
    # the dictionary, so the page services find no page where the document core has one. Both
    # methods say so.
    pdf = tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [3 0 R] >>",
                    3: page(2, 200, 10).replace("/Type /Page", "/Type /Page )"),
                    **WORDS})
    doc = korvane_core.Document(pdf)
    assert doc.page_count() == 1 and doc.get_text_plain(0).strip() == "first"
    reason = "page 0 is object 3 0 R, which the page-services layer does not read as a page"
    with pytest.raises(RuntimeError) as caught:
        doc.render_page(0)
    assert str(caught.value) == ("render_page_to_bytes failed: FPDF_LoadPage failed, error=6: " +
                                 reason)
    with pytest.raises(RuntimeError) as caught:
        doc.get_drawings(0)
    assert str(caught.value) == "get_drawings failed: " + reason


def redacted_twice():
    """One page object named twice, drawing two words side by side."""
    words = stream("BT /F1 12 Tf 10 50 Td (leftword) Tj 140 0 Td (rightword) Tj ET")
    return tree_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
                     3: page(2, 300, 10), 10: words})


@pytest.mark.parametrize("rects, texts", [
    ({0: [[0, 0, 150, 100]], 1: [[150, 0, 300, 100]]}, ["rightword", "leftword"]),
    ({1: [[150, 0, 300, 100]]}, ["leftword rightword", "leftword"]),
    ({0: [[150, 0, 300, 100]]}, ["leftword", "leftword rightword"]),
], ids=["both pages", "the second only", "the first only"])
def test_a_page_named_twice_is_redacted_as_two_pages(rects, texts, tmp_path):
    out = korvane_core.Document(redacted_twice()).redact_pages_bytes(rects)
    doc = korvane_core.Document(out)
    assert [doc.get_text_plain(i).split() for i in range(2)] == [t.split() for t in texts]
    path = tmp_path / "redacted.pdf"
    path.write_bytes(out)
    check = subprocess.run([require_tool("qpdf"), "--check", str(path)], capture_output=True,
                           text=True)
    assert check.returncode == 0 and "No syntax or stream encoding errors" in check.stdout
    pages = subprocess.run([require_tool("pdfinfo"), str(path)], capture_output=True, text=True)
    assert "Pages:           2" in pages.stdout
    poppler = subprocess.run([require_tool("pdftotext"), str(path), "-"], capture_output=True,
                             text=True).stdout.split("\f")[:2]
    assert [p.split() for p in poppler] == [t.split() for t in texts]
    assert [p.split() for p in pymupdf_page_texts(path)] == [t.split() for t in texts]
