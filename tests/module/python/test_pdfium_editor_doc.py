"""PdfiumEditorDoc: every method and error, saved files checked by qpdf and read back."""
import gc
import os
import shutil
import subprocess
import sys

import pytest

import re
import zlib

import korvane_core
from conftest import HELVETICA, build_pdf, objects_pdf
from korvane_core import PdfiumEditorDoc
from revision_files import RevisionFile
from test_redaction import pymupdf_page_texts, require_tool
from test_render_page import page_pdf, pixel

RED, BLUE, WHITE = (255, 0, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255)


def pages_pdf(*widths):
    """Pages told apart by their widths, each with a little text and a filled square."""
    content = "BT /F1 12 Tf 20 20 Td (words) Tj ET 1 0 0 rg 30 30 10 10 re f"
    data = content.encode()
    return build_pdf([f"/MediaBox [0 0 {w} 200] /Contents 100 0 R "
                      f"/Resources << /Font << /F1 101 0 R >> >>" for w in widths],
                     extra_objects=[(100, f"<< /Length {len(data)} >>\nstream\n{content}\n"
                                          f"endstream"), (101, HELVETICA)])


def widths(pdf):
    doc = korvane_core.Document(pdf)
    return [int(doc.page_rect(i)[2]) for i in range(doc.page_count())]


def qpdf_check(pdf, tmp_path):
    if shutil.which("qpdf") is None:
        pytest.fail("qpdf is not installed (tools/install_deps.sh)")
    path = tmp_path / "checked.pdf"
    path.write_bytes(pdf)
    done = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "No syntax or stream encoding errors found" in done.stdout


def test_empty_document_saves(tmp_path):
    saved = PdfiumEditorDoc().save()
    assert saved.startswith(b"%PDF-")
    qpdf_check(saved, tmp_path)


def test_closed_document():
    editor = PdfiumEditorDoc(pages_pdf(100))
    other = PdfiumEditorDoc(pages_pdf(120))
    editor.close()
    editor.close()  # a second close does nothing
    assert editor.show_pdf_page(0, other, 0, [0, 0, 10, 10], True) is None
    calls = [lambda: editor.save(), lambda: editor.save_to_file(os.devnull),
             lambda: editor.clean_contents(0), lambda: editor.import_pages(other, ""),
             lambda: other.import_pages(editor, ""),
             lambda: editor.insert_image_rgba(0, 1, 1, b"\0" * 4, [0, 0, 1, 1])]
    for call in calls:
        with pytest.raises(RuntimeError) as caught:
            call()
        assert str(caught.value) == "Invalid document"


@pytest.mark.parametrize("argument, message", [
    # The layer's reason follows the call's name.
    (b"not a pdf at all", "FPDF_LoadMemDocument64 failed: no objects found"),
    (b"", "FPDF_LoadMemDocument64 failed: the document has no bytes"),
    ("/nonexistent/file.pdf", "FPDF_LoadDocument failed"),
    # A bytearray holds bytes, never a path (it opened the file it named).
    (bytearray(b"/nonexistent/file.pdf"), "FPDF_LoadMemDocument64 failed: no objects found"),
    (memoryview(b""), "FPDF_LoadMemDocument64 failed: the document has no bytes"),
])
def test_constructor_errors(argument, message):
    with pytest.raises(RuntimeError) as caught:
        PdfiumEditorDoc(argument)
    assert str(caught.value) == message


def test_bytes_like_objects_open_their_bytes(tmp_path):
    import array
    data = pages_pdf(100, 110)
    doubled = bytes(b for pair in zip(data, data) for b in pair)
    for argument in (bytearray(data), memoryview(data), memoryview(bytearray(data)),
                     memoryview(doubled)[::2], array.array("B", data)):
        editor = PdfiumEditorDoc(argument)
        assert widths(editor.save()) == [100, 110], type(argument)
    # The bytes were copied: the bytearray may change at once.
    changing = bytearray(data)
    editor = PdfiumEditorDoc(changing)
    changing[:] = b"\0" * len(changing)
    assert widths(editor.save()) == [100, 110]
    # A bytearray holding the name of a file that exists opens no file.
    path = tmp_path / "named.pdf"
    path.write_bytes(data)
    with pytest.raises(RuntimeError, match="^FPDF_LoadMemDocument64 failed: "):
        PdfiumEditorDoc(bytearray(str(path).encode()))


@pytest.mark.parametrize("as_path", [False, True])
def test_document_that_needs_a_password_says_so(as_path, tmp_path):
    data = encrypted(pages_pdf(100), tmp_path, "user")
    path = tmp_path / "needs-password.pdf"
    path.write_bytes(data)
    call = "FPDF_LoadDocument" if as_path else "FPDF_LoadMemDocument64"
    with pytest.raises(RuntimeError) as caught:
        PdfiumEditorDoc(str(path) if as_path else data)
    assert str(caught.value) == f"{call} failed: the document needs a password"


def test_arguments_are_positional_only():
    editor = PdfiumEditorDoc(pages_pdf(100))
    with pytest.raises(TypeError):
        editor.clean_contents(page_index=0)
    with pytest.raises(TypeError):
        editor.import_pages(None, "")
    for rect in ([0, 0, 1], [0, 0, 1, 1, 1]):
        with pytest.raises(TypeError):
            editor.insert_image_rgba(0, 1, 1, b"\0" * 4, rect)
        with pytest.raises(TypeError):
            editor.show_pdf_page(0, editor, 0, rect, True)
    with pytest.raises(TypeError):
        editor.insert_image_rgba(0, 1, 1, bytearray(4), [0, 0, 1, 1])
    with pytest.raises(TypeError):
        PdfiumEditorDoc(pathlib_path())


def pathlib_path():
    import pathlib
    return pathlib.Path("x.pdf")


def test_bytes_may_go_right_after_construction(tmp_path):
    data = pages_pdf(100, 110)
    editor = PdfiumEditorDoc(bytes(data))
    del data
    gc.collect()
    assert widths(editor.save()) == [100, 110]


@pytest.mark.parametrize("page_range, expected", [
    ("", [130, 140, 150, 100]),  # every page, in front
    ("1,3", [130, 150, 100]),
    ("2-3", [140, 150, 100]),
    (" 3 , 1-2 ", [150, 130, 140, 100]),
])
def test_import_pages_in_front(page_range, expected, tmp_path):
    src_pdf = pages_pdf(130, 140, 150)
    src = PdfiumEditorDoc(src_pdf)
    dest = PdfiumEditorDoc(pages_pdf(100))
    dest.import_pages(src, page_range)
    saved = dest.save()
    assert widths(saved) == expected
    assert widths(src.save()) == [130, 140, 150]  # the source is only read
    qpdf_check(saved, tmp_path)


@pytest.mark.parametrize("page_range, reason", [
    ("0", "page 0 does not exist: pages count from 1"),
    ("4", "page 4 is past the end: the source document has 3 pages"),
    ("2,99999999999", "page 99999999999 is past the end: the source document has 3 pages"),
    ("3-1", '"3-1" runs backwards: its last page comes before its first'),
    ("1,,2", "part 2 of the range is empty"),
    ("1,", "part 2 of the range is empty"),
    (" ", "part 1 of the range is empty"),
    ("a", '"a" is not a page number'),
    ("1;2", '"1;2" is not a page number'),
    ("1 2", '"1 2" is not a page number'),
    ("1-", '"1-" has no last page after its "-"'),
    ("-2", '"-2" has no first page before its "-"'),
    ("1-2-3", '"1-2-3" holds more than one "-"'),
    ("2-x", '"x" is not a page number'),
    ("é" * 30, '"' + "é" * 20 + '..." is not a page number'),
    ("1\0", "the page range holds a NUL character"),
    ("1\x002", "the page range holds a NUL character"),
    ("\0", "the page range holds a NUL character"),
])
def test_import_pages_refused(page_range, reason):
    dest = PdfiumEditorDoc(pages_pdf(100))
    with pytest.raises(RuntimeError) as caught:
        dest.import_pages(PdfiumEditorDoc(pages_pdf(130, 140, 150)), page_range)
    assert str(caught.value) == "FPDF_ImportPages failed: " + reason
    assert widths(dest.save()) == [100]


@pytest.mark.parametrize("page_range, expected", [("", [130, 140, 100]), ("2", [140, 100])])
def test_import_pages_reads_the_tree_not_its_claimed_count(page_range, expected, tmp_path):
    # A tree of two pages claims ten billion: its pages are found by walking its kids (taking
    # the claim took gigabytes, and failed even for page 1).
    src = PdfiumEditorDoc(pages_pdf(130, 140).replace(b"/Count 2", b"/Count 9999999999"))
    dest = PdfiumEditorDoc(pages_pdf(100))
    dest.import_pages(src, page_range)
    saved = dest.save()
    assert widths(saved) == expected
    qpdf_check(saved, tmp_path)
    with pytest.raises(RuntimeError, match="^FPDF_ImportPages failed: page 3 is past the end"):
        dest.import_pages(src, "3")


def test_import_pages_into_an_empty_document(tmp_path):
    dest = PdfiumEditorDoc()
    dest.import_pages(PdfiumEditorDoc(pages_pdf(130, 140)), "2")
    saved = dest.save()
    assert widths(saved) == [140]
    qpdf_check(saved, tmp_path)


def test_import_pages_from_itself(tmp_path):
    editor = PdfiumEditorDoc(pages_pdf(100, 110))
    editor.import_pages(editor, "")
    editor.import_pages(editor, "2")
    saved = editor.save()
    assert widths(saved) == [110, 100, 110, 100, 110]
    qpdf_check(saved, tmp_path)


def layers_pdf(properties, names=("one", "two")):
    """A 100 x 100 page: a red square in group 10, a blue one in group 11, named by names; the
    catalog's /OCProperties is properties as written."""
    content = ("/OC /L1 BDC 1 0 0 rg 10 10 30 30 re f EMC "
               "/OC /L2 BDC 0 0 1 rg 60 10 30 30 re f EMC")
    return build_pdf(["/MediaBox [0 0 100 100] /Contents 4 0 R "
                      "/Resources << /Properties << /L1 10 0 R /L2 11 0 R >> >>"],
                     extra_objects=[(1, f"<< /Type /Catalog /Pages 2 0 R /OCProperties "
                                        f"{properties} >>"),
                                    (4, f"<< /Length {len(content)} >>\nstream\n{content}\n"
                                        f"endstream"),
                                    (10, f"<< /Type /OCG /Name ({names[0]}) >>"),
                                    (11, f"<< /Type /OCG /Name ({names[1]}) >>")])


def squares(pdf, page_index=0):
    result = korvane_core.Document(pdf).render_page(page_index)
    return pixel(result, 25, 75), pixel(result, 75, 75)


@pytest.mark.parametrize("properties, shown", [
    ("<< /OCGs [10 0 R 11 0 R] /D << /OFF [10 0 R] >> >>", (WHITE, BLUE)),
    ("<< /OCGs [10 0 R 11 0 R] /D << /BaseState /OFF /ON [11 0 R] >> >>", (WHITE, BLUE)),
    # Damaged properties import the pages all the same.
    ("<< /OCGs 3 /D << /OFF [10 0 R] >> >>", (RED, BLUE)),
    ("(layers)", (RED, BLUE)),
])
def test_imported_pages_keep_their_layers_hidden(properties, shown, tmp_path):
    source = layers_pdf(properties)
    assert squares(source) == shown
    # Into a new document, and in front of a page whose own layers hide its blue square.
    own = layers_pdf("<< /OCGs [10 0 R 11 0 R] /D << /OFF [11 0 R] >> >>", ("three", "four"))
    for into, pages in [(PdfiumEditorDoc(), [shown]),
                        (PdfiumEditorDoc(own), [shown, (RED, WHITE)])]:
        into.import_pages(PdfiumEditorDoc(source), "")
        saved = into.save()
        assert [squares(saved, i) for i in range(len(pages))] == pages
        qpdf_check(saved, tmp_path)


def test_clean_contents_empties_text_and_paths(tmp_path):
    editor = PdfiumEditorDoc(pages_pdf(100, 110))
    before = korvane_core.Document(editor.save())
    assert "words" in before.get_text_plain(0) and before.get_drawings(0)
    editor.clean_contents(0)
    saved = editor.save()
    after = korvane_core.Document(saved)
    assert after.get_text_plain(0).strip() == "" and after.get_drawings(0) == []
    assert set(after.render_page(0)["samples"]) == {255}
    assert "words" in after.get_text_plain(1)  # the other page is untouched
    qpdf_check(saved, tmp_path)


def pdftotext_pages(path):
    done = subprocess.run([require_tool("pdftotext"), str(path), "-"], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout.split("\f")[:-1]


def peer_readings(pdf, tmp_path):
    """Each page's text as PyMuPDF, pdftotext and our core read pdf, blanks squeezed, once qpdf
    has checked it and found as many pages as each of them."""
    qpdf_check(pdf, tmp_path)
    path = tmp_path / "peers.pdf"
    path.write_bytes(pdf)
    pages = subprocess.run([require_tool("qpdf"), "--show-npages", str(path)],
                           capture_output=True, text=True)
    doc = korvane_core.Document(pdf)
    readings = {"pymupdf": pymupdf_page_texts(path), "pdftotext": pdftotext_pages(path),
                "core": [doc.get_text_plain(i) for i in range(doc.page_count())]}
    for reader, texts in readings.items():
        assert len(texts) == int(pages.stdout), reader
    return {reader: [" ".join(text.split()) for text in texts]
            for reader, texts in readings.items()}


def secret_page(contents, objects, catalog_entries=""):
    """A page drawing the word "secret" after what MuPDF cannot read, its content being
    contents; objects from 4 on."""
    return build_pdf([f"/MediaBox [0 0 300 300] /Contents {contents} "
                      f"/Resources << /Font << /F1 101 0 R >> /XObject << /Im 102 0 R >> >>"],
                     extra_objects=[*objects, (101, HELVETICA),
                                    (1, f"<< /Type /Catalog /Pages 2 0 R {catalog_entries} >>"),
                                    (102, "<< /Type /XObject /Subtype /Image /Width 70000 "
                                          "/Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                          "/Length 4 >>\nstream\nabcd\nendstream")])


SECRET = "BT /F1 12 Tf 20 20 Td (secret) Tj ET"
# Data that breaks off inside a block, then bytes that are no Flate data.
BROKEN_FLATE = (zlib.compress(b"q Q ")[:-6] + b"\0garbage").decode("latin-1")


@pytest.mark.parametrize("pdf", [
    # MuPDF cannot load the image the page draws first, nor the data of its first stream: it
    # lists nothing of the page, and removing that nothing kept it all.
    secret_page("4 0 R", [(4, f"<< /Length {len(SECRET) + 29} >>\nstream\n"
                             f"q 100 0 0 10 0 0 cm /Im Do Q {SECRET}\nendstream")]),
    secret_page("[4 0 R 5 0 R]", [(4, f"<< /Length {len(BROKEN_FLATE)} /Filter /FlateDecode >>"
                                      f"\nstream\n"
                                      f"{BROKEN_FLATE}\nendstream"),
                                  (5, f"<< /Length {len(SECRET)} >>\nstream\n{SECRET}\n"
                                      f"endstream")]),
    secret_page("4 0 R", [(4, f"<< /Length {len(SECRET)} >>\nstream\n{SECRET}\nendstream")]),
    # Text drawn by the page's annotations: a note and a form field, each with its appearance.
    secret_page("4 0 R /Annots [8 0 R 9 0 R]", [
        (4, f"<< /Length {len(SECRET)} >>\nstream\n{SECRET}\nendstream"),
        (6, "<< /Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << "
            "/F1 101 0 R >> >> /Length 34 >>\nstream\nBT /F1 12 Tf 5 5 Td (noted) Tj ET\n"
            "endstream"),
        (7, "<< /Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << "
            "/F1 101 0 R >> >> /Length 34 >>\nstream\nBT /F1 12 Tf 5 5 Td (Alice) Tj ET\n"
            "endstream"),
        (8, "<< /Type /Annot /Subtype /FreeText /Rect [10 100 210 140] /Contents (noted) "
            "/DA (/F1 12 Tf 0 g) /AP << /N 6 0 R >> >>"),
        (9, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Alice) "
            "/Rect [10 200 210 240] /AP << /N 7 0 R >> >>")],
        "/AcroForm << /Fields [9 0 R] >>"),
], ids=["image MuPDF cannot load", "first stream that does not decode", "readable",
        "annotations"])
def test_clean_contents_removes_what_mupdf_cannot_read(pdf, tmp_path):
    assert korvane_core.Document(pdf).get_text_plain(0).strip() == "secret"
    source = tmp_path / "source.pdf"
    source.write_bytes(pdf)
    assert "secret" in pdftotext_pages(source)[0]
    editor = PdfiumEditorDoc(pdf)
    editor.clean_contents(0)
    saved = editor.save()
    assert peer_readings(saved, tmp_path) == {"pymupdf": [""], "pdftotext": [""], "core": [""]}
    assert set(korvane_core.Document(saved).render_page(0)["samples"]) == {255}


def prev_written_as(link):
    """Two revisions: the first holds the catalog and two pages ("first", "second"), the second
    replaces the second page's word ("third") and links back to the first by its /Prev written
    as link (N for the offset)."""
    f = RevisionFile()
    f.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    f.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
    for num, content in ((3, 5), (4, 6)):
        f.obj(num, f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents {content} 0 R "
                   f"/Resources << /Font << /F1 7 0 R >> >> >>")
    f.stream(5, "BT /F1 12 Tf 10 50 Td (first) Tj ET")
    f.stream(6, "BT /F1 12 Tf 10 50 Td (second) Tj ET")
    f.obj(7, HELVETICA)
    f.table()
    first = f.last_section
    f.stream(6, "BT /F1 12 Tf 10 50 Td (third) Tj ET")
    f.table()
    return re.sub(rb"/Prev %d\b" % first, b"/Prev " + link.replace("N", str(first)).encode(),
                  f.bytes())


@pytest.mark.parametrize("link", ["N", "N.0", "N 0 R", "[N]"])
def test_saves_hold_the_pages_the_core_reads(link, tmp_path):
    # MuPDF does not follow a /Prev that is no plain number: it saw neither the catalog nor the
    # first page, and wrote a copy with no catalog, reported as saved.
    pdf = prev_written_as(link)
    assert [korvane_core.Document(pdf).get_text_plain(i).strip() for i in (0, 1)] == \
        ["first", "third"]
    expected = {reader: ["first", "third"] for reader in ("pymupdf", "pdftotext", "core")}
    assert peer_readings(PdfiumEditorDoc(pdf).save(), tmp_path) == expected
    imported = PdfiumEditorDoc()
    imported.import_pages(PdfiumEditorDoc(pdf), "2")
    assert peer_readings(imported.save(), tmp_path)["core"] == ["third"]
    cleaned = PdfiumEditorDoc(pdf)
    cleaned.clean_contents(0)
    assert peer_readings(cleaned.save(), tmp_path) == {reader: ["", "third"] for reader in expected}


def test_one_page_index_for_a_catalog_mupdf_cannot_parse(tmp_path):
    # "/X 1 0 R 0 R": the Document reads one page; the editor found no page tree.
    content = "BT /F1 12 Tf 20 20 Td (hello) Tj ET"
    pdf = objects_pdf({1: "<< /Type /Catalog /X 1 0 R 0 R /Pages 2 0 R >>",
                       2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                          "/Resources << /Font << /F1 5 0 R >> >> >>",
                       4: f"<< /Length {len(content)} >>\nstream\n{content}\nendstream",
                       5: HELVETICA})
    assert korvane_core.Document(pdf).page_count() == 1
    hello = {reader: ["hello"] for reader in ("pymupdf", "pdftotext", "core")}
    assert peer_readings(PdfiumEditorDoc(pdf).save(), tmp_path) == hello
    imported = PdfiumEditorDoc()
    imported.import_pages(PdfiumEditorDoc(pdf), "")
    assert peer_readings(imported.save(), tmp_path) == hello
    editor = PdfiumEditorDoc(pdf)
    editor.insert_image_rgba(0, 1, 1, bytes(RED), [100, 100, 150, 150])
    shown = korvane_core.Document(editor.save()).render_page(0)
    assert pixel(shown, 125, 75) == RED
    editor.clean_contents(0)
    assert peer_readings(editor.save(), tmp_path) == {reader: [""] for reader in hello}


@pytest.mark.parametrize("index, reason", [
    (99, "no page 99 in the page tree, which holds 3"),
    (3, "no page 3 in the page tree, which holds 3"),
    (-1, "page indexes count from 0"),
])
def test_clean_contents_of_a_missing_page_raises(index, reason):
    # As insert_image_rgba does, and nothing changes.
    editor = PdfiumEditorDoc(pages_pdf(100, 110, 120))
    before = editor.save()
    for call in (lambda: editor.clean_contents(index),
                 lambda: editor.insert_image_rgba(index, 1, 1, bytes(RED), [0, 0, 1, 1])):
        with pytest.raises(RuntimeError) as caught:
            call()
        assert str(caught.value) == "Failed to load page: " + reason
    assert editor.save() == before


def image_page(rect, rgba=bytes(RED + BLUE + BLUE + RED), width=2, height=2):
    editor = PdfiumEditorDoc(page_pdf("/MediaBox [0 0 300 300]"))
    editor.insert_image_rgba(0, width, height, rgba, rect)
    return editor.save()


def test_inserted_image_renders_in_its_rectangle(tmp_path):
    saved = image_page([100, 100, 200, 200])
    qpdf_check(saved, tmp_path)
    shown = korvane_core.Document(saved).render_page(0)
    # Display y runs down from 300: the image covers x 100..200, y 100..200. Its first row
    # (red, blue) lies along the top edge.
    assert pixel(shown, 125, 125) == RED and pixel(shown, 175, 125) == BLUE
    assert pixel(shown, 125, 175) == BLUE and pixel(shown, 175, 175) == RED
    assert pixel(shown, 95, 150) == WHITE and pixel(shown, 205, 150) == WHITE


def test_image_rectangle_reversed_mirrors_it():
    shown = korvane_core.Document(image_page([200, 100, 100, 200])).render_page(0)
    assert pixel(shown, 125, 125) == BLUE and pixel(shown, 175, 125) == RED


def test_image_alpha_is_its_soft_mask():
    rgba = bytes((255, 0, 0, 255, 0, 0, 255, 0))  # red, then fully transparent blue
    shown = korvane_core.Document(image_page([100, 100, 200, 200], rgba, 2, 1)).render_page(0)
    assert pixel(shown, 125, 150) == RED and pixel(shown, 175, 150) == WHITE


def test_image_on_a_page_with_content_keeps_it():
    editor = PdfiumEditorDoc(page_pdf("/MediaBox [0 0 300 300]", "0 0 1 rg 0 0 50 50 re f"))
    editor.insert_image_rgba(0, 1, 1, bytes(RED), [100, 100, 200, 200])
    editor.insert_image_rgba(0, 1, 1, bytes((0, 255, 0, 255)), [200, 200, 250, 250])
    shown = korvane_core.Document(editor.save()).render_page(0)
    assert pixel(shown, 25, 275) == BLUE
    assert pixel(shown, 150, 150) == RED
    assert pixel(shown, 225, 75) == (0, 255, 0, 255)


@pytest.mark.parametrize("content", [
    # A stray Q, then a transformation: the image must not be drawn under it.
    "Q 0.5 0 0 0.5 0 0 cm 0 0 1 rg 0 0 50 50 re f",
    "q Q Q Q 2 0 0 2 0 0 cm q 0 0 1 rg 0 0 25 25 re f",
    # States left open, scaled inside.
    "q 0.5 0 0 0.5 0 0 cm q 0 0 1 rg 0 0 100 100 re f",
])
def test_image_lands_in_its_rectangle_whatever_the_content_leaves(content):
    editor = PdfiumEditorDoc(page_pdf("/MediaBox [0 0 300 300]", content))
    editor.insert_image_rgba(0, 1, 1, bytes(RED), [100, 100, 200, 200])
    saved = editor.save()
    shown = korvane_core.Document(saved).render_page(0)
    assert pixel(shown, 10, 290) == BLUE  # the old content as it was
    assert pixel(shown, 105, 105) == RED and pixel(shown, 195, 195) == RED
    assert pixel(shown, 95, 150) == WHITE and pixel(shown, 205, 150) == WHITE
    assert pixel(shown, 150, 95) == WHITE and pixel(shown, 150, 205) == WHITE
    # A second image on the saved page lands as well.
    again = PdfiumEditorDoc(saved)
    again.insert_image_rgba(0, 1, 1, bytes((0, 255, 0, 255)), [220, 220, 280, 280])
    shown = korvane_core.Document(again.save()).render_page(0)
    assert pixel(shown, 250, 50) == (0, 255, 0, 255) and pixel(shown, 150, 150) == RED


@pytest.mark.parametrize("entries, content, reason", [
    # Each stray Q would need a saved state of its own in front of the content.
    ("", "Q " * 4097, "the page's content restores more graphics states than it saves"),
    # An /XObject entry that is no dictionary cannot take the image.
    ("/Resources << /XObject 5 >>", "0 g 0 0 5 5 re f", ""),
], ids=["stray restores", "xobject entry"])
def test_image_the_page_cannot_take_is_refused(entries, content, reason):
    editor = PdfiumEditorDoc(page_pdf("/MediaBox [0 0 300 300] " + entries, content))
    with pytest.raises(RuntimeError) as caught:
        editor.insert_image_rgba(0, 1, 1, bytes(RED), [100, 100, 200, 200])
    assert str(caught.value).startswith("Failed to generate page content")
    assert str(caught.value).endswith(reason)
    # Nothing of the image is on the page.
    saved = editor.save()
    assert pixel(korvane_core.Document(saved).render_page(0), 150, 150) == WHITE


@pytest.mark.parametrize("args, message", [
    ((0, 2, 2, b"\0" * 15), "RGBA buffer too small"),
    # Far beyond what the bytes hold: refused before anything is allocated.
    ((0, 50000, 50000, b"\0" * 16), "RGBA buffer too small"),
    ((0, 2 ** 31 - 1, 2 ** 31 - 1, b"\0" * 16), "RGBA buffer too small"),
    ((0, 0, 2, b"\0" * 16), "Failed to create bitmap"),
    ((0, -1, 2, b"\0" * 16), "Failed to create bitmap"),
    ((5, 1, 1, b"\0" * 4), "Failed to load page: no page 5 in the page tree, which holds 1"),
    ((-1, 1, 1, b"\0" * 4), "Failed to load page: page indexes count from 0"),
])
def test_insert_image_errors_leave_the_page(args, message):
    editor = PdfiumEditorDoc(page_pdf("/MediaBox [0 0 300 300]", "0 g 0 0 5 5 re f"))
    before = editor.save()
    with pytest.raises(RuntimeError) as caught:
        editor.insert_image_rgba(*args, [0, 0, 10, 10])
    assert str(caught.value) == message
    assert editor.save() == before


@pytest.mark.parametrize("rect", [
    [float("nan"), 0, 10, 10], [0, 0, float("inf"), 10], [-3e38, 0, 3e38, 10], [0, 0, 10, 1e39],
])
def test_insert_image_with_a_rectangle_that_is_not_finite_is_refused(rect):
    editor = PdfiumEditorDoc(page_pdf("/MediaBox [0 0 300 300]", "0 g 0 0 5 5 re f"))
    before = editor.save()
    with pytest.raises(ValueError, match="not finite"):
        editor.insert_image_rgba(0, 1, 1, bytes(RED), rect)
    assert editor.save() == before


def test_insert_image_ignores_extra_bytes():
    saved = image_page([100, 100, 200, 200], bytes(RED) * 4 + b"\x07", 2, 2)
    assert pixel(korvane_core.Document(saved).render_page(0), 150, 150) == RED


def test_show_pdf_page_changes_nothing():
    editor, other = PdfiumEditorDoc(pages_pdf(100)), PdfiumEditorDoc(pages_pdf(120))
    before = editor.save(), other.save()
    assert editor.show_pdf_page(0, other, 0, [0, 0, 10, 10], True) is None
    assert (editor.save(), other.save()) == before


def test_save_to_file(tmp_path):
    path = tmp_path / "out.pdf"
    editor = PdfiumEditorDoc(pages_pdf(100, 110))
    assert editor.save_to_file(str(path)) is None
    assert widths(path.read_bytes()) == [100, 110]
    qpdf_check(path.read_bytes(), tmp_path)


def test_save_to_the_file_it_was_opened_from(tmp_path):
    path = tmp_path / "same.pdf"
    path.write_bytes(page_pdf("/MediaBox [0 0 300 300]", "0 0 1 rg 0 0 50 50 re f"))
    editor = PdfiumEditorDoc(str(path))
    editor.insert_image_rgba(0, 1, 1, bytes(RED), [100, 100, 200, 200])
    editor.save_to_file(str(path))
    shown = korvane_core.Document(str(path)).render_page(0)
    assert pixel(shown, 25, 275) == BLUE and pixel(shown, 150, 150) == RED
    assert sorted(os.listdir(tmp_path)) == ["same.pdf"]  # no temporary file left
    # Saving again over it reads nothing from the replaced file.
    editor.save_to_file(str(path))
    assert korvane_core.Document(str(path)).render_page(0) == shown


@pytest.mark.parametrize("target, reason", [
    ("folder", "{folder}: is a folder"),
    ("missing/out.pdf", "{tmp}/missing: No such file or directory"),
    ("x" * 300 + ".pdf", "{tmp}/" + "x" * 300 + ".pdf: File name too long"),
    ("/".join(["d" * 200] * 25) + "/out.pdf", ": File name too long"),
], ids=["folder", "missing folder", "name too long", "path too long"])
def test_save_to_file_says_why_it_failed(tmp_path, target, reason):
    folder = tmp_path / "folder"
    folder.mkdir()
    editor = PdfiumEditorDoc(pages_pdf(100))
    with pytest.raises(RuntimeError) as caught:
        editor.save_to_file(str(tmp_path / target))
    message = str(caught.value)
    assert message.startswith("Cannot open file for writing: ")
    assert message.endswith(reason.format(folder=folder, tmp=tmp_path))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["folder"]  # nothing left behind
    assert list(folder.iterdir()) == []


def test_save_to_file_that_cannot_be_written_whole_keeps_the_old_file(tmp_path):
    # A file-size limit makes the system refuse the bytes past it, as a full disk does.
    path = tmp_path / "old.pdf"
    path.write_bytes(b"old")
    script = (
        "import resource, signal, sys\n"
        "from korvane_core import PdfiumEditorDoc\n"
        "editor = PdfiumEditorDoc(open(sys.argv[1], 'rb').read())\n"
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))\n"
        "try:\n"
        "    editor.save_to_file(sys.argv[2])\n"
        "except RuntimeError as e:\n"
        "    print(e)\n")
    source = tmp_path / "source.pdf"
    source.write_bytes(pages_pdf(100))
    done = subprocess.run([sys.executable, "-c", script, str(source), str(path)],
                          capture_output=True, text=True, timeout=120)
    assert done.stdout == f"Cannot write file: {path}: File too large\n", done.stderr
    assert path.read_bytes() == b"old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["old.pdf", "source.pdf"]


def test_instance_whose_constructor_never_ran():
    bare = PdfiumEditorDoc.__new__(PdfiumEditorDoc)
    good = PdfiumEditorDoc(pages_pdf(100))
    for call in (lambda: bare.save(), lambda: bare.close(), lambda: good.import_pages(bare, ""),
                 lambda: good.show_pdf_page(0, bare, 0, [0, 0, 1, 1], True)):
        with pytest.raises(RuntimeError, match="not initialised"):
            call()
    for method in ("render_page", "get_drawings"):
        with pytest.raises(RuntimeError, match="not initialised"):
            getattr(korvane_core.Document.__new__(korvane_core.Document), method)()


def test_save_to_a_path_holding_nul_writes_nothing(tmp_path):
    editor = PdfiumEditorDoc(pages_pdf(100))
    with pytest.raises(ValueError, match="NUL"):
        editor.save_to_file(str(tmp_path / "out.pdf") + "\0.txt")
    assert list(tmp_path.iterdir()) == []


def test_open_a_path_holding_nul_is_refused(tmp_path):
    # The part before the NUL names a real file, which the system would open instead.
    path = tmp_path / "a.pdf"
    path.write_bytes(pages_pdf(100))
    with pytest.raises(ValueError, match="NUL"):
        PdfiumEditorDoc(str(path) + "\0.txt")


def test_only_regular_files_open(tmp_path):
    # A FIFO without a writer blocked the constructor forever; /dev/zero read on past 2 GB.
    fifo = tmp_path / "pipe.pdf"
    os.mkfifo(fifo)
    for path in (fifo, tmp_path, "/dev/zero"):
        with pytest.raises(RuntimeError, match="^FPDF_LoadDocument failed$"):
            korvane_core.PdfiumEditorDoc(str(path))


def encrypted(pdf, tmp_path, user_password=""):
    """pdf encrypted by qpdf (AES, 256 bits) with an owner password and the given user one."""
    if shutil.which("qpdf") is None:
        pytest.fail("qpdf is not installed (tools/install_deps.sh)")
    plain, locked = tmp_path / "plain.pdf", tmp_path / "locked.pdf"
    plain.write_bytes(pdf)
    subprocess.run(["qpdf", "--encrypt", user_password, "owner", "256", "--", str(plain),
                    str(locked)], check=True, capture_output=True)
    return locked.read_bytes()


def test_encrypted_file_with_bytes_before_its_header_saves(tmp_path):
    # Bytes before the header send the file through repair, which loses its encryption
    # dictionary: a copy that kept the encryption asked for a password nobody has. A file that
    # needs no password to be read is saved as every reader sees it.
    data = b"mail headers before the file\n" * 4 + encrypted(pages_pdf(100, 110), tmp_path)
    saved = PdfiumEditorDoc(data).save()
    assert widths(saved) == [100, 110]
    assert korvane_core.Document(saved).get_text_plain(1).strip() == "words"
    qpdf_check(saved, tmp_path)
