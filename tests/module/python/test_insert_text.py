"""Document.insert_text_to_pages_json end to end: boxes go in, our own extraction reads them
back from the new file (through the embedded ToUnicode maps)."""
import json
import os
import pathlib
import shutil
import subprocess
import threading
import unicodedata
import zlib

import pytest

from conftest import HELVETICA, SOURCE_DIR, build_pdf, show, text_pdf
from korvane_core import Document

DEJAVU_DIR = pathlib.Path(os.environ.get("KORVANE_DEJAVU_DIR", "/usr/share/fonts/truetype/dejavu"))
HEBREW = "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"  # shalom olam
ARABIC = "\u0628\u064a\u062a \u0639\u0631\u0628\u064a"      # bayt arabi


def fonts_dir(tmp_path, *names):
    """A font directory holding copies of the named DejaVu files."""
    folder = tmp_path / "fonts"
    folder.mkdir(exist_ok=True)
    for name in names:
        source = DEJAVU_DIR / name
        if not source.is_file():
            pytest.fail(f"font missing: {source} (fonts-dejavu-core, fonts-dejavu-extra)")
        shutil.copy(source, folder / name)
    return str(folder)


@pytest.fixture
def sans(tmp_path):
    return fonts_dir(tmp_path, "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf")


def task(text, rect, size=12, **options):
    return dict(text=text, rect=list(rect), color=[0, 0, 0], size=size, **options)


def insert(source, tasks, fonts):
    return Document(source).insert_text_to_pages_json(json.dumps(tasks), fonts)


def spans(doc, page):
    return [span for block in doc.get_dict(page)["blocks"] for line in block["lines"]
            for span in line["spans"]]


def spans_inside(doc, page, rect, size):
    """The spans of a page whose box lies in rect, allowing for the font's ascent above the
    box and its descent below the baseline."""
    x0, y0, x1, y1 = rect
    slack = 0.35 * size
    return [s for s in spans(doc, page)
            if s["bbox"][0] >= x0 - 1 and s["bbox"][2] <= x1 + 1
            and s["bbox"][1] >= y0 - slack and s["bbox"][3] <= y1 + slack]


def text_inside(doc, page, rect, size=12):
    return "".join(s["text"] for s in spans_inside(doc, page, rect, size))


def decoded_streams(pdf):
    """The data of every stream of a file that zlib decodes."""
    for part in pdf.split(b"stream")[1:]:
        data = part.lstrip(b"\r\n")
        try:
            yield zlib.decompressobj().decompress(data)
        except zlib.error:
            continue


def qpdf_check(data, tmp_path):
    if shutil.which("qpdf") is None:
        pytest.fail("qpdf missing")
    path = tmp_path / "checked.pdf"
    path.write_bytes(data)
    run = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def test_boxes_on_many_pages_come_back_inside_their_rectangles(sans, tmp_path):
    source = text_pdf([show(f"old text {i}") for i in range(24)])
    rect = [72, 100, 400, 130]
    tasks = {str(i): [task(f"Box on page {i}", rect)] for i in range(24)}
    out = insert(source, tasks, sans)
    doc = Document(out)
    assert doc.page_count() == 24
    for i in range(24):
        assert text_inside(doc, i, rect).strip() == f"Box on page {i}"
        assert f"old text {i}" in doc.get_text_plain(i)
    code, report = qpdf_check(out, tmp_path)
    assert code == 0, report
    assert "WARNING" not in report and "No syntax or stream encoding errors found" in report


def ink_in(image, rect):
    """Whether any pixel of the rendered page inside rect (page units at scale 1) is not white."""
    x0, y0, x1, y1 = (int(v) for v in rect)
    stride, samples = image["stride"], image["samples"]
    for y in range(max(y0, 0), min(y1, image["height"])):
        row = samples[y * stride + x0 * 4:y * stride + x1 * 4]
        if any(value != 255 for k, value in enumerate(row) if k % 4 != 3):
            return True
    return False


def test_inserted_boxes_render_with_ink_inside_each_box(sans):
    boxes = [[72, 100, 300, 130], [320, 400, 560, 430], [100, 600, 500, 700]]
    tasks = {"0": [task("First box", boxes[0]), task(HEBREW, boxes[1]),
                   task("a third box wrapped over lines", boxes[2], multiline=True)]}
    doc = Document(insert(build_pdf(["/MediaBox [0 0 612 792]"]), tasks, sans))
    image = doc.render_page(0, 1.0)
    for box in boxes:
        assert ink_in(image, box), box
    # Nothing was drawn between the boxes.
    assert not ink_in(image, [72, 200, 560, 380])


def test_right_to_left_text_reads_in_logical_order(sans):
    rect = [100, 100, 500, 140]
    out = insert(text_pdf([""] * 2), {"0": [task(HEBREW, rect)], "1": [task(ARABIC, rect)]}, sans)
    doc = Document(out)
    assert text_inside(doc, 0, rect).strip() == HEBREW
    # The ToUnicode map gives Arabic glyphs their presentation forms.
    assert unicodedata.normalize("NFKC", text_inside(doc, 1, rect)).strip() == ARABIC
    # Right-aligned in the box.
    for page in (0, 1):
        right = max(s["bbox"][2] for s in spans_inside(doc, page, rect, 12))
        assert right == pytest.approx(500, abs=1.5)


def test_multiline_wraps_in_reading_order(sans):
    words = "the quick brown fox jumps over the lazy dog again and again".split()
    rect = [72, 72, 200, 400]
    tasks = {"0": [task(" ".join(words), rect, multiline=True)]}
    doc = Document(insert(text_pdf([""]), tasks, sans))
    lines = [line for line in doc.get_text_plain(0).splitlines() if line.strip()]
    assert len(lines) >= 3
    assert " ".join(lines).split() == words
    for s in spans(doc, 0):
        assert s["bbox"][2] <= 200 + 1
        assert s["size"] == pytest.approx(12, abs=0.01)


def test_forced_breaks_and_shrink_to_fit(sans):
    tasks = {"0": [task("first line\nsecond line", [72, 72, 400, 200]),
                   task("a single line far too long for its narrow box", [72, 300, 172, 330])]}
    doc = Document(insert(text_pdf([""]), tasks, sans))
    # The ligature fi comes back as the one character its glyph stands for.
    texts = [unicodedata.normalize("NFKC", s["text"]).strip() for s in spans(doc, 0)]
    assert texts[:2] == ["first line", "second line"]
    shrunk = spans_inside(doc, 0, [72, 300, 172, 330], 12)
    assert unicodedata.normalize("NFKC", "".join(s["text"] for s in shrunk)).strip() == \
        "a single line far too long for its narrow box"
    assert all(s["size"] < 12 for s in shrunk)
    assert max(s["bbox"][2] for s in shrunk) <= 172 + 1


def test_bold_and_italic_from_font_files_and_synthetic(sans, tmp_path):
    rect = [72, 72, 400, 100]
    tasks = {"0": [task("Bold", rect, bold=True),
                   task("Slanted", [72, 200, 400, 230], italic=True)]}
    doc = Document(insert(text_pdf([""]), tasks, sans))
    fonts = {s["text"].strip(): s["font"] for s in spans(doc, 0)}
    assert fonts["Bold"].endswith("DejaVuSans-Bold")
    assert fonts["Slanted"].endswith("DejaVuSans-Oblique")
    # Only the regular face: bold and italic are drawn by stroke and shear.
    (tmp_path / "regular_only").mkdir()
    out = insert(text_pdf([""]), tasks, fonts_dir(tmp_path / "regular_only", "DejaVuSans.ttf"))
    fonts = {s["text"].strip(): s["font"] for s in spans(Document(out), 0)}
    assert sorted(fonts) == ["Bold", "Slanted"]
    assert all(name.endswith("+DejaVuSans") for name in fonts.values())
    content = b"".join(decoded_streams(out))
    assert b"2 Tr\n" in content and b" 0.2125 1 " in content


@pytest.mark.parametrize("contents,extra", [
    ("/Contents 300 0 R", []),
    ("/Contents [300 0 R]", []),
    ("/Contents 400 0 R", [(400, "[300 0 R]")]),
    ("/Contents\n300\n0\nR", []),
    # An inline annotation's own /Contents string comes before the page's entry.
    ("/Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents (note 12 R) >>] "
     "/Contents 300 0 R", []),
])
def test_every_form_of_contents_keeps_the_old_text(sans, contents, extra):
    data = show("old words").encode()
    objects = [(100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
               (300, f"<< /Length {len(data)} >>\nstream\n{data.decode()}\nendstream")] + extra
    page = f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >> {contents}"
    source = build_pdf([page], extra_objects=objects)
    rect = [72, 300, 400, 330]
    doc = Document(insert(source, {"0": [task("new words", rect)]}, sans))
    assert text_inside(doc, 0, rect).strip() == "new words"
    assert "old words" in doc.get_text_plain(0)


@pytest.mark.parametrize("old", [
    "q 0.1 0 0 0.1 0 0 cm q",
    "0.1 0 0 0.1 0 0 cm q 1 0 0 1 300 300 cm q (Q) Tj",
    # More Q than q: a stray Q, then a transformation.
    "Q 0.5 0 0 0.5 0 0 cm",
    "q Q Q Q 2 0 0 2 0 0 cm q",
])
def test_new_text_ignores_the_state_that_old_content_leaves(sans, old):
    data = (old + "\n" + show("old words")).encode()
    objects = [(100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
               (300, f"<< /Length {len(data)} >>\nstream\n{data.decode()}\nendstream")]
    page = "/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >> /Contents 300 0 R"
    rect = [72, 300, 400, 340]
    doc = Document(insert(build_pdf([page], extra_objects=objects),
                          {"0": [task("new words", rect, size=20)]}, sans))
    found = spans_inside(doc, 0, rect, 20)
    assert "".join(s["text"] for s in found).strip() == "new words"
    assert all(s["size"] == pytest.approx(20, abs=0.01) for s in found)


def pdftotext(data, tmp_path):
    if shutil.which("pdftotext") is None:
        pytest.fail("pdftotext missing (poppler-utils)")
    path = tmp_path / "read.pdf"
    path.write_bytes(data)
    run = subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run.stdout


def old_words_page(page_entries, extra=()):
    data = show("old words").encode()
    objects = [(100, HELVETICA),
               (300, f"<< /Length {len(data)} >>\nstream\n{data.decode()}\nendstream")]
    return build_pdf(["/MediaBox [0 0 612 792] " + page_entries],
                     extra_objects=objects + list(extra))


@pytest.mark.parametrize("space", [" ", "\f", "\0", "\r\n", " % a comment\n"])
def test_page_resources_after_any_white_space_keep_their_fonts(sans, tmp_path, space):
    source = old_words_page(f"/Resources{space}<< /Font{space}<< /F1 100 0 R >> >> "
                            "/Contents 300 0 R")
    rect = [72, 300, 400, 330]
    out = insert(source, {"0": [task("new words", rect)]}, sans)
    doc = Document(out)
    assert text_inside(doc, 0, rect).strip() == "new words"
    assert "old words" in doc.get_text_plain(0)
    fonts = doc.get_page_font_basenames(0)
    assert fonts["F1"] == "Helvetica" and len(fonts) == 2
    other = pdftotext(out, tmp_path)
    assert "old words" in other and "new words" in other


@pytest.mark.parametrize("contents,extra,old", [
    ("/Contents [300 0 R /Foo]", [], True),
    ("/Contents [/Foo 300 0 R (x) 7]", [], True),
    ("/Contents [/Foo]", [], False),
    ("/Contents 400 0 R", [(400, "[300 0 R /Foo]")], True),
])
def test_contents_arrays_keep_only_their_references(sans, tmp_path, contents, extra, old):
    source = old_words_page("/Resources << /Font << /F1 100 0 R >> >> " + contents, extra)
    rect = [72, 300, 400, 330]
    out = insert(source, {"0": [task("new words", rect)]}, sans)
    doc = Document(out)
    assert text_inside(doc, 0, rect).strip() == "new words"
    other = pdftotext(out, tmp_path)
    assert "new words" in other
    assert ("old words" in doc.get_text_plain(0)) == old
    assert ("old words" in other) == old


@pytest.mark.parametrize("stream,message", [
    ("<< /Length 9 /Filter /FlateDecode >>\nstream\nnot flate\nendstream",
     "page 1: its content does not decode"),
    ("<< /Length 8194 >>\nstream\n" + "Q " * 4097 + "\nendstream",
     "page 1: its content restores 4097 graphics states it never saved"),
], ids=["not decoded", "stray restores"])
def test_pages_whose_content_cannot_be_counted_fail_the_call(sans, stream, message):
    source = build_pdf(["/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792] /Contents 300 0 R"],
                       extra_objects=[(300, stream)])
    with pytest.raises(RuntimeError, match="^" + message + "$"):
        insert(source, {"0": [task("fine", [72, 72, 300, 100])],
                        "1": [task("new words", [72, 72, 300, 100])]}, sans)


def test_blank_page_with_compressed_empty_content_takes_text(sans):
    # Compressed from nothing: an empty page, not content that fails to decode.
    empty = zlib.compress(b"").decode("latin-1")
    source = build_pdf(["/MediaBox [0 0 612 792] /Contents 300 0 R"], extra_objects=[
        (300, f"<< /Length {len(empty)} /Filter /FlateDecode >>\nstream\n{empty}\nendstream")])
    rect = [72, 72, 300, 100]
    doc = Document(insert(source, {"0": [task("new words", rect)]}, sans))
    assert text_inside(doc, 0, rect).strip() == "new words"


@pytest.mark.parametrize("page,extra,message", [
    ("/Resources 400 0 R", [], "page 0: its resources object 400 cannot be read"),
    ("/Resources << /Font 400 0 R >>", [(400, "[1 2]")],
     "page 0: its font dictionary object 400 cannot be read"),
])
def test_pages_whose_fonts_cannot_be_reached_fail_the_call(sans, page, extra, message):
    source = old_words_page(page + " /Contents 300 0 R", extra)
    with pytest.raises(RuntimeError, match="^" + message + "$"):
        insert(source, {"0": [task("new words", [72, 72, 300, 100])]}, sans)


@pytest.mark.parametrize("box,message", [
    (task("x", [72, 72, 400, 100], size=1e37), "page 0, box 1: .*not finite"),
    (task("x", [-3e38, 72, 3e38, 100]), "page 0, box 1: .*not finite"),
    (task("Hi \u4e2d\u6587", [72, 72, 400, 100]),
     "page 0, box 1: no font covers the characters U\\+4E2D \\(\u4e2d\\), U\\+6587"),
])
def test_boxes_that_cannot_be_drawn_refuse_the_call(sans, box, message):
    source = text_pdf([show("kept")])
    with pytest.raises(ValueError, match="^" + message):
        insert(source, {"0": [task("fine", [72, 200, 400, 230]), box]}, sans)
    # The fonts are usable again afterwards.
    assert Document(insert(source, {"0": [task("fine", [72, 200, 400, 230])]}, sans))


@pytest.mark.parametrize("page_extra", [
    "/MediaBox [0 0 612 792] /CropBox [50 60 550 760]",
    "/MediaBox [0 0 612 792] /Rotate 90",
    "/MediaBox [0 0 612 792] /Rotate 270 /CropBox [10 10 600 780]",
])
def test_rotated_pages_and_crop_boxes(sans, page_extra):
    source = build_pdf([page_extra])
    rect = [100, 150, 400, 180]
    doc = Document(insert(source, {"0": [task("Turned", rect)]}, sans))
    found = [s for s in spans(doc, 0)]
    assert "".join(s["text"] for s in found).replace(" ", "") == "Turned"
    # Every glyph's box lies in the rectangle on the displayed page (glyphs may be turned).
    for s in found:
        x0, y0, x1, y1 = s["bbox"]
        assert 100 - 12 <= x0 and x1 <= 400 + 12 and 150 - 12 <= y0 and y1 <= 180 + 12, s
    image = doc.render_page(0, 1.0)
    assert ink_in(image, [88, 138, 412, 192])
    assert not ink_in(image, [0, 0, image["width"], 130])


def old_words_on(page_entries, font_name="F1", extra=()):
    """One page whose content shows "old words" in Helvetica under the given resource name."""
    data = show("old words", font=font_name).encode()
    objects = [(100, HELVETICA),
               (300, f"<< /Length {len(data)} >>\nstream\n{data.decode()}\nendstream")]
    return build_pdf(["/MediaBox [0 0 612 792] /Contents 300 0 R " + page_entries],
                     extra_objects=objects + list(extra))


# Each shape: the source, then the rounds of insertion (each on the file the round before
# wrote), each round's new text on page 0, and the old text each page keeps.
INSERTION_SHAPES = {
    # The name the first font of a call takes is fixed: a page that uses it already keeps its
    # own font under it, and the new one takes another name.
    "name clash": (old_words_on("/Resources << /Font << /AHOVCJ+DejaVuSans 100 0 R >> >>",
                                "AHOVCJ+DejaVuSans"), 1, ["old words"]),
    "name clash through an escape": (
        old_words_on("/Resources << /Font << /AHOVCJ#2BDejaVuSans 100 0 R >> >>",
                     "AHOVCJ+DejaVuSans"), 1, ["old words"]),
    # Each insertion into the file the one before wrote meets the names it left.
    "repeated insertion": (old_words_on("/Resources << /Font << /F1 100 0 R >> >>"), 3,
                           ["old words"]),
    # A /Resources that is a stream (another page's content) is no dictionary: it is never
    # written over, and the page that draws it keeps its text.
    "stream resources shared by two pages": (
        build_pdf(["/MediaBox [0 0 612 792] /Resources 300 0 R",
                   "/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >> "
                   "/Contents 300 0 R", "/MediaBox [0 0 612 792] /Resources 300 0 R"],
                  extra_objects=[(100, HELVETICA), (300, "<< /Length {n} >>\nstream\n{d}\nendstream"
                                                  .format(n=len(show("old words")),
                                                          d=show("old words")))]),
        1, [None, "old words", None]),
    # /Contents written twice: readers draw the last, and the page written keeps only that one.
    "contents given twice": (
        build_pdf(["/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >> "
                   "/Contents 301 0 R /Contents 300 0 R"],
                  extra_objects=[(100, HELVETICA)] + [
                      (num, "<< /Length {n} >>\nstream\n{d}\nendstream".format(
                          n=len(show(words)), d=show(words)))
                      for num, words in ((300, "old words"), (301, "unread words"))]),
        1, ["old words"]),
    # The box is placed in the visible box, where page_rect and every page output put it.
    "crop larger than media": (
        old_words_on("/CropBox [-100 -100 712 892] /Resources << /Font << /F1 100 0 R >> >>"), 1,
        ["old words"]),
    "crop offset": (
        old_words_on("/CropBox [40 60 560 760] /Resources << /Font << /F1 100 0 R >> >>"), 1,
        ["old words"]),
}


@pytest.mark.parametrize("shape", INSERTION_SHAPES, ids=list(INSERTION_SHAPES))
def test_insertion_shapes(sans, tmp_path, shape):
    source, rounds, old = INSERTION_SHAPES[shape]
    rects = [[72, 300 + 40 * k, 400, 330 + 40 * k] for k in range(rounds)]
    data = source
    for k in range(rounds):
        data = insert(data, {"0": [task(f"new words {k}", rects[k])]}, sans)
    doc = Document(data)
    assert doc.page_count() == len(old)
    width, height = doc.page_rect(0)[2:]
    assert rects[-1][2] <= width and rects[-1][3] <= height
    # Our reading: every round's text where it was put, the old text on every page.
    image = doc.render_page(0, 1.0)
    for k, rect in enumerate(rects):
        assert text_inside(doc, 0, rect).strip() == f"new words {k}"
        assert ink_in(image, rect)
    for page, words in enumerate(old):
        if words:
            assert words in doc.get_text_plain(page), page
    # Another reader: pdftotext reads the same texts on the same pages.
    pages = pdftotext(data, tmp_path).split("\f")
    for k in range(rounds):
        assert f"new words {k}" in pages[0]
    for page, words in enumerate(old):
        if words:
            assert words in pages[page], (page, pages[page])
    # qpdf warns of a key given twice in a dictionary.
    code, report = qpdf_check(data, tmp_path)
    assert code == 0 and "WARNING" not in report, report


def test_nothing_to_insert_returns_the_source(sans, tmp_path):
    source = text_pdf([show("kept")])
    for empty in ("{}", "null", "[]"):
        assert Document(source).insert_text_to_pages_json(empty, sans) == source
    # Pages named with empty lists still get a new file (their content wrapped).
    updated = Document(source).insert_text_to_pages_json('{"0": []}', sans)
    assert updated != source
    assert Document(updated).get_text_plain(0) == Document(source).get_text_plain(0)
    # Opened from a path: the bytes read at open, whatever became of the file since.
    path = tmp_path / "source.pdf"
    path.write_bytes(source)
    doc = Document(str(path))
    assert doc.insert_text_to_pages_json("{}", fonts_dir=sans) == source
    path.unlink()
    assert doc.insert_text_to_pages_json("{}", fonts_dir=sans) == source


@pytest.mark.parametrize("tasks,message", [
    ("{", "JSON parse error: "),
    ('{"0": [{"text": "x", "color": [0, 0, 0]}]}', "JSON parse error: "),
    ('{"x": []}', "JSON parse error: stoi"),
    ('{"0": [{"text": "x", "rect": [0, 0, 1, 1], "color": [0, 0, 0], "size": 1e39}]}',
     "JSON parse error: size is not a finite number"),
    ('{"5": [{"text": "x", "rect": [0, 0, 9, 9], "color": [0, 0, 0]}]}', "page_index out of range"),
    ('{"-1": []}', "page_index out of range"),
])
def test_refused_calls(sans, tasks, message):
    source = text_pdf([show("kept")])
    with pytest.raises(RuntimeError, match="^" + message.replace("(", r"\(")):
        Document(source).insert_text_to_pages_json(tasks, sans)


def test_an_update_that_cannot_be_saved_is_an_error(sans):
    # The file already holds the largest object number readers accept: no new object fits.
    doc = Document(build_pdf(["/MediaBox [0 0 612 792]"], extra_objects=[(8388607, "(last)")]))
    assert doc.page_count() == 1
    with pytest.raises(RuntimeError, match="^text insertion could not be saved: .*8388607"):
        doc.insert_text_to_pages_json(json.dumps({"0": [task("x", [0, 0, 50, 50])]}), sans)


def test_a_file_without_cross_reference_section_is_updated_whole(sans):
    source = text_pdf([show("kept")])
    without_anchor = source[:source.rfind(b"startxref")]
    doc = Document(without_anchor)
    assert doc.page_count() == 1
    out = doc.insert_text_to_pages_json(json.dumps({"0": [task("added", [72, 72, 300, 200])]}),
                                        sans)
    assert b"/Prev" not in out[len(without_anchor):]
    text = Document(out).get_text_plain(0)
    assert "kept" in text and "added" in text


def test_encrypted_documents_are_refused(sans):
    source = build_pdf(["/MediaBox [0 0 612 792]"], trailer_extra="/Encrypt 9 0 R",
                       extra_objects=[(9, "<< /Filter /Standard /V 1 /R 2 /P -4 >>")])
    doc = Document(source)
    assert doc.is_encrypted()
    with pytest.raises(RuntimeError, match="encrypted"):
        doc.insert_text_to_pages_json(json.dumps({"0": [task("x", [0, 0, 50, 50])]}), sans)


def test_arguments():
    doc = Document(text_pdf([""]))
    with pytest.raises(TypeError):
        doc.insert_text_to_pages_json(5)
    with pytest.raises(TypeError):
        doc.insert_text_to_pages_json("{}", fonts_dir=None)


def test_builtin_fonts_when_no_directory_is_given():
    if not any((SOURCE_DIR / "fonts").glob("*.ttf")):
        pytest.fail("fonts/ is empty: run tools/setup_fonts.sh")
    rect = [72, 72, 400, 100]
    doc = Document(Document(text_pdf([""])).insert_text_to_pages_json(
        json.dumps({"0": [task("Built in", rect)]})))
    assert text_inside(doc, 0, rect).strip() == "Built in"


def test_calls_from_several_python_threads(sans):
    sources = [text_pdf([""] * 3) for _ in range(4)]
    results = [None] * 4
    errors = []

    def work(k):
        try:
            tasks = {str(p): [task(f"thread {k} page {p}", [72, 72, 400, 100])] for p in range(3)}
            results[k] = insert(sources[k], tasks, sans)
        except Exception as error:  # reported below
            errors.append(error)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for k, out in enumerate(results):
        doc = Document(out)
        for p in range(3):
            assert text_inside(doc, p, [72, 72, 400, 100]).strip() == f"thread {k} page {p}"
