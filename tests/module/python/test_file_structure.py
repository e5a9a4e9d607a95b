"""The file's structure read as MuPDF, poppler and qpdf read it: a key written twice counts by its
last entry, "stream" and "endobj" inside a name are text, keys are compared with their escapes
decoded. Each file is read by us, PyMuPDF and pdftotext alike; each redaction is checked in
every revision of its output (cut after each %%EOF) by PyMuPDF, pdftotext and qpdf."""
import subprocess
import zlib

import pytest

from conftest import HELVETICA, objects_pdf
from korvane_core import Document
from revision_files import revision_cuts
from test_redaction import FULL_PAGE, pymupdf_page_texts, qpdf_reachable, require_tool

CATALOG = "<< /Type /Catalog /Pages 2 0 R >>"


def stream(data, entries=""):
    data = data.encode("latin-1") if isinstance(data, str) else data
    return (f"<< {entries} /Length {len(data)} >>\nstream\n".encode("latin-1") + data +
            b"\nendstream").decode("latin-1")


def show(word, y=700):
    return f"BT /F1 12 Tf 72 {y} Td ({word}) Tj ET"


def page(entries, resources="<< /Font << /F1 10 0 R >> >>", parent=2):
    return (f"<< /Type /Page /Parent {parent} 0 R /MediaBox [0 0 612 792] "
            f"/Resources {resources} {entries} >>")


def pages_pdf(kids, objects, trailer_extra=""):
    """Catalog 1, node 2 over the kids (object numbers), font 10, and the objects."""
    refs = " ".join(f"{k} 0 R" for k in kids)
    base = {1: CATALOG, 2: f"<< /Type /Pages /Kids [{refs}] /Count {len(kids)} >>",
            10: HELVETICA}
    return objects_pdf({**base, **objects}, trailer_extra)


# name: (file, the words of each page as every reader reads them)
READING = {
    "/Contents twice": (
        pages_pdf([3], {3: page("/Contents 4 0 R /Contents 5 0 R"), 4: stream(show("FIRST")),
                        5: stream(show("LAST"))}),
        [["LAST"]]),
    "/Filter twice": (
        pages_pdf([3], {3: page("/Contents 4 0 R"),
                        4: stream(zlib.compress(show("FLATE").encode()),
                                  "/Filter /AHx /Filter /FlateDecode")}),
        [["FLATE"]]),
    "/Kids twice": (
        objects_pdf({1: CATALOG, 2: "<< /Type /Pages /Kids [4 0 R] /Kids [3 0 R 4 0 R] /Count 2 >>",
                     3: page("/Contents 5 0 R"), 4: page("/Contents 6 0 R"),
                     5: stream(show("ONE")), 6: stream(show("TWO")), 10: HELVETICA}),
        [["ONE"], ["TWO"]]),
    "/Root twice in the trailer": (
        pages_pdf([3], {3: page("/Contents 5 0 R"), 5: stream(show("ROOTONE")),
                        7: "<< /Type /Catalog /Pages 8 0 R >>",
                        8: "<< /Type /Pages /Kids [9 0 R] /Count 1 >>",
                        9: page("/Contents 11 0 R", parent=8), 11: stream(show("ROOTSEVEN"))},
                  "/Root 7 0 R"),
        [["ROOTSEVEN"]]),
    "a name holding stream in a page": (
        pages_pdf([3, 4], {3: page("/PieceInfo << /Data /Downstream >> /Contents 5 0 R"),
                           4: page("/Contents 6 0 R"), 5: stream(show("DOWN")),
                           6: stream(show("UP"))}),
        [["DOWN"], ["UP"]]),
    "a name holding endobj in a page": (
        pages_pdf([3, 4], {3: page("/PieceInfo << /Mode /Blendobj >> /Contents 5 0 R"),
                           4: page("/Contents 6 0 R"), 5: stream(show("BLEND")),
                           6: stream(show("UP"))}),
        [["BLEND"], ["UP"]]),
    "an escaped /Font key in a graphics state": (
        pages_pdf([3], {3: page("/Contents 5 0 R",
                                "<< /ExtGState << /GS1 << /F#6fnt [10 0 R 12] >> >> >>"),
                        5: stream("BT /GS1 gs 72 700 Td (GSFONT) Tj ET")}),
        [["GSFONT"]]),
}


def pdftotext_pages(path):
    done = subprocess.run([require_tool("pdftotext"), "-q", str(path), "-"], capture_output=True)
    assert done.returncode == 0, done.stderr
    return done.stdout.decode("utf-8", "replace").split("\f")[:-1]


def readers(path):
    """Each reader's words of every page of the file at path."""
    doc = Document(path.read_bytes())
    texts = {"ours": [doc.get_text_plain(i) for i in range(doc.page_count())],
             "PyMuPDF": pymupdf_page_texts(path), "pdftotext": pdftotext_pages(path)}
    return {reader: [p.split() for p in pages] for reader, pages in texts.items()}


@pytest.mark.parametrize("name", sorted(READING))
def test_every_reader_reads_the_same_pages(tmp_path, name):
    pdf, words = READING[name]
    path = tmp_path / "in.pdf"
    path.write_bytes(pdf)
    for reader, pages in readers(path).items():
        assert pages == words, reader


def check_every_revision(tmp_path, out, secret, kept=None):
    """No revision of out shows secret to PyMuPDF or pdftotext, nor holds it in an object
    qpdf reads; the newest shows kept (page, word) to every reader."""
    cuts = revision_cuts(out)
    assert cuts[-1] == out
    for k, cut in enumerate(cuts):
        path = tmp_path / f"revision{k}.pdf"
        path.write_bytes(cut)
        pages = {"PyMuPDF": pymupdf_page_texts(path), "pdftotext": pdftotext_pages(path)}
        for reader, texts in pages.items():
            assert not any(secret in text for text in texts), (reader, k, texts)
        assert secret.encode() not in qpdf_reachable(path), ("qpdf", k)
    if kept is not None:
        path = tmp_path / f"revision{len(cuts) - 1}.pdf"
        for reader, texts in readers(path).items():
            assert kept[1] in texts[kept[0]], reader


# name: (file, page redacted whole, the word no revision may show, (page, word) kept)
REDACTIONS = {
    "/Contents twice: the last is the page's": (
        pages_pdf([3, 4], {3: page("/Contents 5 0 R /Contents 6 0 R"), 4: page("/Contents 7 0 R"),
                           5: stream(show("UNREAD")), 6: stream(show("SECRET")),
                           7: stream(show("KEEPME"))}),
        0, "SECRET", (1, "KEEPME")),
    "a page whose dictionary holds /Downstream": (
        pages_pdf([3, 4], {3: page("/PieceInfo << /Data /Downstream >> /Contents 5 0 R"),
                           4: page("/Contents 6 0 R"), 5: stream(show("SECRET")),
                           6: stream(show("KEEPME"))}),
        0, "SECRET", (1, "KEEPME")),
    "a page after one whose dictionary holds /Bitstream": (
        pages_pdf([3, 4], {3: page("/PieceInfo << /Font /BitstreamVeraSans >> /Contents 6 0 R"),
                           4: page("/Contents 5 0 R"), 5: stream(show("SECRET")),
                           6: stream(show("KEEPME"))}),
        1, "SECRET", (0, "KEEPME")),
}


@pytest.mark.parametrize("name", sorted(REDACTIONS))
def test_redaction_leaves_nothing_in_any_revision(tmp_path, name):
    pdf, redacted, secret, kept = REDACTIONS[name]
    doc = Document(pdf)
    assert secret in doc.get_text_plain(redacted)
    out = doc.redact_pages_bytes({redacted: [FULL_PAGE]})
    check_every_revision(tmp_path, out, secret, kept)
    # The page written holds one /Contents: no reader can take another than ours.
    path = tmp_path / "out.pdf"
    path.write_bytes(out)
    check = subprocess.run([require_tool("qpdf"), "--check", str(path)], capture_output=True,
                           text=True)
    assert check.returncode == 0 and "WARNING" not in check.stdout, check.stdout
