"""Document's page methods and whole-document workers, as a user calls them."""
import json
import sys
import threading
import time

import pytest

from conftest import HELVETICA, build_pdf, corpus_dir, show, text_pdf
from korvane_core import Document

SINGLE_PAGE_METHODS = ["page_rect", "get_text_plain", "get_dict", "get_rawdict", "get_blocks",
                       "extract_text", "get_json", "get_page_font_basenames"]

REAL_FILE = "pypdf-pdflatex-4-pages_pdflatex-4-pages.pdf"


@pytest.fixture
def three_text_pages():
    """Page 0 has two lines, page 1 no text, page 2 one line."""
    return Document(text_pdf([show("Hello world", "second line"), "", show("third page")]))


@pytest.fixture
def undecodable_font_name():
    """Page 0 shows text with a font whose resource name is the bytes F, 0xFF; page 1 is clean."""
    return Document(text_pdf([show("AB", font="F\xff"), show("CD")],
                             fonts=[("F\xff", HELVETICA), ("F1", HELVETICA)]))


def real_path():
    path = corpus_dir() / "real" / REAL_FILE
    if not path.is_file():
        pytest.fail(f"corpus file missing: {path} (set KORVANE_CORPUS_DIR)")
    return path


@pytest.mark.parametrize("method", SINGLE_PAGE_METHODS)
def test_page_index_out_of_range(three_text_pages, method):
    empty = Document(build_pdf([]))
    for doc, index in ((three_text_pages, -1), (three_text_pages, 3), (empty, 0)):
        with pytest.raises(RuntimeError, match="^page_index out of range$"):
            getattr(doc, method)(index)
    getattr(three_text_pages, method)(2)  # the last page works


@pytest.mark.parametrize("method", SINGLE_PAGE_METHODS)
def test_page_index_argument(three_text_pages, method):
    call = getattr(three_text_pages, method)
    assert call() == call(0) == call(page_index=0)
    for bad in (1.0, "0", None, 2**31, -2**31 - 1):
        with pytest.raises(TypeError):
            call(bad)
    with pytest.raises(TypeError):
        call(pagenum=0)


@pytest.mark.parametrize(
    "method, positional, keywords",
    [
        ("get_text_plain", (0, True), {"page_index": 0, "sort": True}),
        ("get_dict", (0, True), {"sort": True}),
        ("get_rawdict", (0, True), {"sort": True}),
        ("get_blocks", (0, True), {"sort": True}),
        ("get_json", (0, True, True), {"include_chars": True, "sort": True}),
        ("get_all_dicts_json", (True, True), {"sort": True, "include_chars": True}),
    ],
)
def test_flags_by_position_and_keyword(method, positional, keywords):
    doc = Document(text_pdf([show("lower", y=100) + "\n" + show("upper", y=700)]))
    call = getattr(doc, method)
    assert call(*positional) == call(**keywords)
    # None counts as False; a string is no bool.
    assert call(*positional[:-1], False) == call(*positional[:-1], None)
    with pytest.raises(TypeError):
        call(*positional[:-1], "yes")


def test_sort_reaches_the_builders():
    lower_first = Document(text_pdf([show("lower", y=100) + "\n" + show("upper", y=700)]))
    first_text = lambda page: page["blocks"][0]["lines"][0]["spans"][0]["text"]
    assert lower_first.get_text_plain(0) == "lower\nupper\n"
    assert lower_first.get_text_plain(0, True) == "upper\nlower\n"
    assert first_text(lower_first.get_dict(0)) == "lower"
    assert first_text(lower_first.get_dict(0, True)) == "upper"
    assert json.loads(lower_first.get_json(0, sort=True))["blocks"][0]["lines"][0]["spans"][0][
        "text"] == "upper"
    # The block list's own order puts the lowest block first.
    upper_first = Document(text_pdf([show("upper", y=700) + "\n" + show("lower", y=100)]))
    assert [b["block_no"] for b in upper_first.get_blocks(0)] == [0, 1]
    assert [b["text"] for b in upper_first.get_blocks(0, True)] == ["lower\n", "upper\n"]
    assert [b["block_no"] for b in upper_first.get_blocks(0, True)] == [1, 0]


def test_whole_document_methods_take_no_page(three_text_pages):
    with pytest.raises(TypeError):
        three_text_pages.get_all_text(0)
    with pytest.raises(TypeError):
        three_text_pages.get_all_dicts_json(0, False, False)


def test_result_types_and_key_orders(three_text_pages):
    doc = three_text_pages
    assert doc.get_text_plain() == "Hello world\nsecond line\n"
    assert doc.extract_text() == "Hello world\nsecond line"
    for build in (doc.get_dict, doc.get_rawdict):
        page = build(0)
        assert type(page) is dict
        assert list(page) == ["page_num", "width", "height", "blocks"]
        assert (page["page_num"], page["width"], page["height"]) == (0, 612.0, 792.0)
        assert list(page["blocks"][0]) == ["type", "bbox", "lines"]
        assert type(page["blocks"][0]["bbox"]) is tuple
    span = doc.get_rawdict(0)["blocks"][0]["lines"][0]["spans"][0]
    assert "".join(c["c"] for c in span["chars"]) == "Hello world"
    assert doc.get_dict(1) == {"page_num": 1, "width": 612.0, "height": 792.0, "blocks": []}
    blocks = doc.get_blocks(0)
    assert type(blocks) is list
    assert list(blocks[0]) == ["bbox", "text", "block_no", "type"]
    assert blocks[0]["text"] == "Hello world\nsecond line\n"
    page_json = doc.get_json(0)
    assert type(page_json) is str and " " not in page_json.replace("Hello world", "").replace(
        "second line", "")
    assert json.loads(page_json)["blocks"]
    assert "chars" in doc.get_json(0, True) and "chars" not in page_json


@pytest.mark.parametrize(
    "entries, rect",
    [
        ("/MediaBox [0 0 612 792]", [0.0, 0.0, 612.0, 792.0]),
        ("/MediaBox [0 0 612 792] /Rotate 90", [0.0, 0.0, 792.0, 612.0000610351562]),
        ("/MediaBox [0 0 612 792] /Rotate 270", [0.0, 0.0, 792.0, 612.0]),
        ("/MediaBox [0 0 612 792] /Rotate -90", [0.0, 0.0, 792.0, 612.0]),
        # The visible box: the crop box cut to the media box, as the page is rendered.
        ("/MediaBox [0 0 612 792] /CropBox [-10 -10 700 800]", [0.0, 0.0, 612.0, 792.0]),
        ("/MediaBox [0 0 612 792] /CropBox [10 10 300.5 792]", [0.0, 0.0, 290.5, 782.0]),
        # Boxes under a unit wide cannot bound a page: the media box, else the default.
        ("/MediaBox [0 0 612 792] /CropBox [0 0 0.5 792]", [0.0, 0.0, 612.0, 792.0]),
        ("/MediaBox [0 0 0.8 10]", [0.0, 0.0, 595.0, 842.0]),
    ],
    ids=["upright", "rotate 90", "rotate 270", "rotate -90", "crop beyond media",
         "crop inside media", "thin crop", "thin media"],
)
def test_page_rect(entries, rect):
    doc = Document(build_pdf([entries]))
    assert doc.page_rect(0) == rect
    assert doc.get_dict(0)["width"] == rect[2]


def test_all_text_and_all_json_are_the_pages_joined(three_text_pages):
    doc = three_text_pages
    assert doc.get_all_text() == "Hello world\nsecond line\n\f\fthird page\n"
    assert doc.get_all_text() == "\f".join(doc.get_text_plain(i) for i in range(3))
    for include_chars in (False, True):
        for sort in (False, True):
            pages = ",".join(doc.get_json(i, include_chars, sort) for i in range(3))
            assert doc.get_all_dicts_json(include_chars, sort) == "[" + pages + "]"


def test_documents_without_pages(tmp_path):
    not_pdf = tmp_path / "notes.txt"
    not_pdf.write_text("this is not a PDF\n")
    for doc in (Document(build_pdf([])), Document(str(not_pdf))):
        assert doc.page_count() == 0
        assert doc.get_all_text() == ""
        assert doc.get_all_dicts_json() == "[]"
        with pytest.raises(RuntimeError, match="^page_index out of range$"):
            doc.get_text_plain(0)


def test_undecodable_strings(undecodable_font_name):
    doc = undecodable_font_name
    # The plain text holds no font name.
    assert doc.get_text_plain(0) == "AB\n"
    assert doc.get_all_text() == "AB\n\fCD\n"
    for method in (doc.get_dict, doc.get_rawdict, doc.get_page_font_basenames):
        with pytest.raises(UnicodeDecodeError):
            method(0)
    with pytest.raises(RuntimeError, match="invalid UTF-8 byte"):
        doc.get_json(0)
    # The failing page is on a worker thread: its error reaches the caller.
    with pytest.raises(RuntimeError, match="invalid UTF-8 byte"):
        doc.get_all_dicts_json()
    # The document stays usable, and the other page is unaffected.
    assert doc.get_dict(1)["blocks"][0]["lines"][0]["spans"][0]["font"] == "F1"
    assert json.loads(doc.get_json(1))


def test_page_font_basenames():
    fonts = [("F1", HELVETICA), ("F2", HELVETICA),
             ("F3", "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Times-Roman >>"),
             ("F4", "<< /Type /Font /Subtype /Type1 >>")]
    doc = Document(text_pdf([show("x")], fonts=fonts))
    assert doc.get_page_font_basenames(0) == {"F1": "Helvetica", "F2": "Helvetica",
                                              "F3": "Times-Roman"}


def test_bytes_and_path_agree_on_a_real_file():
    path = real_path()
    by_path, by_bytes = Document(str(path)), Document(path.read_bytes())
    assert by_path.page_count() == by_bytes.page_count() == 4
    assert by_path.get_all_text() == by_bytes.get_all_text()
    assert by_path.get_all_dicts_json(True, True) == by_bytes.get_all_dicts_json(True, True)
    for i in range(4):
        for method in SINGLE_PAGE_METHODS:
            assert getattr(by_path, method)(i) == getattr(by_bytes, method)(i), (method, i)
    assert "Hello, here is some text" in by_path.get_text_plain(0)


def test_results_do_not_depend_on_threads():
    """Pages extracted from many Python threads at once give what one thread gives."""
    doc = Document(str(real_path()))
    expected = [doc.get_json(i, True) for i in range(4)]
    expected_all = doc.get_all_text()
    failures = []

    def work(k):
        for _ in range(5):
            if doc.get_json(k % 4, True) != expected[k % 4]:
                failures.append(("page", k))
            if doc.get_all_text() != expected_all:
                failures.append(("all", k))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_get_all_text_releases_the_interpreter_lock():
    path = corpus_dir() / "bench" / "pgfmanual.pdf"
    if not path.is_file():
        pytest.fail(f"bench file missing: {path} (set KORVANE_CORPUS_DIR)")
    doc = Document(str(path))
    stamps = []
    stop = threading.Event()

    def other_thread():
        while not stop.is_set():
            assert doc.page_count() == 1321
            stamps.append(time.perf_counter())

    old_interval = sys.getswitchinterval()
    sys.setswitchinterval(0.001)
    worker = threading.Thread(target=other_thread)
    worker.start()
    try:
        start = time.perf_counter()
        text = doc.get_all_text()
        end = time.perf_counter()
    finally:
        stop.set()
        worker.join()
        sys.setswitchinterval(old_interval)
    assert text.count("\f") == 1320
    assert end - start > 0.1, "the call is too short to tell"
    # With the lock held for the call, the other thread could run at most one switch
    # interval after the call began, and again only once the call has returned; its first
    # half is the part that tells.
    during = [s for s in stamps if start + 0.05 < s < (start + end) / 2]
    assert len(during) > 100


def test_repeated_calls_keep_their_text():
    """A document kept open and extracted again and again: each call has its own decoding budget.

    The page's stream inflates about ninety-fold, so a dozen calls decode more than the budget
    one call may spend on a file of this size.
    """
    import random
    import zlib

    rng = random.Random(7)
    letters = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(2 * 131072))
    filler = b"".join(letters[2 * i:2 * i + 2] + b" " * 254 for i in range(131072))
    content = b"BT /F1 12 Tf 72 720 Td (Hello) Tj ET\n%" + filler + b"\n"
    packed = zlib.compress(content, 9)
    stream = (f"<< /Length {len(packed)} /Filter /FlateDecode >>\nstream\n"
              + packed.decode("latin-1") + "\nendstream")
    pdf = build_pdf(["/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >> "
                     "/Contents 300 0 R"], extra_objects=[(100, HELVETICA), (300, stream)])
    doc = Document(pdf)
    # One call's budget is sixteen times the file plus 256 MiB; these calls decode more.
    calls = (16 * len(pdf) + (256 << 20)) // len(content) + 2
    for _ in range(calls):
        assert "Hello" in doc.get_text_plain(0)


@pytest.mark.parametrize("method", ["get_dict", "get_rawdict"])
def test_page_dicts_leave_the_collector_as_they_found_it(undecodable_font_name, method):
    """The builders pause the cyclic collector; its state is back afterwards, also on an error."""
    import gc

    doc = undecodable_font_name
    was_enabled = gc.isenabled()
    try:
        for enabled in (True, False):
            gc.enable() if enabled else gc.disable()
            assert getattr(doc, method)(1)["blocks"]
            assert gc.isenabled() == enabled
            with pytest.raises(UnicodeDecodeError):
                getattr(doc, method)(0)
            assert gc.isenabled() == enabled
    finally:
        gc.enable() if was_enabled else gc.disable()


def test_kept_pages_give_the_collector_only_their_lists(three_text_pages):
    """Coordinate tuples and the dicts holding only numbers and strings are not tracked, so a
    caller keeping every page's dict does not have the cyclic collector walk them again."""
    import gc

    doc = three_text_pages
    page = doc.get_dict(0)
    block = page["blocks"][0]
    line = block["lines"][0]
    span = line["spans"][0]
    leaves = [block["bbox"], line["bbox"], line["dir"], span, span["bbox"], span["origin"],
              doc.get_blocks(0)[0]]
    raw_span = doc.get_rawdict(0)["blocks"][0]["lines"][0]["spans"][0]
    leaves += [raw_span["chars"][0], raw_span["chars"][0]["bbox"]]
    assert not any(gc.is_tracked(leaf) for leaf in leaves)
    assert gc.is_tracked(page) and gc.is_tracked(line["spans"]) and gc.is_tracked(raw_span)
    # A container stored by the caller makes the dict tracked again.
    span["mine"] = [span]
    assert gc.is_tracked(span)


def test_the_module_leaves_the_host_allocator_alone():
    """Trimming or tuning the process's allocator is the host's business: while a whole-document
    str was built it held the interpreter lock for seconds in a fragmented heap."""
    import shutil
    import subprocess

    import korvane_core

    nm = shutil.which("nm")
    assert nm, "nm (binutils) is needed to list the module's imports"
    imports = subprocess.run([nm, "-D", "--undefined-only", korvane_core.__file__],
                             capture_output=True, text=True, check=True).stdout.split()
    assert not {"malloc_trim", "mallopt"} & set(imports)


def test_text_across_streams_and_from_glyph_names():
    """A string cut between two content streams reads whole; /.notdef shows nothing and a
    ligature name gives its letters."""
    def stream(num, text):
        return (num, f"<< /Length {len(text)} >>\nstream\n{text}\nendstream")
    font = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
            "/WinAnsiEncoding /Differences [ 65 /.notdef /f_f ] >> >>")
    data = build_pdf(["/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >> "
                      "/Contents [300 0 R 301 0 R]"],
                     extra_objects=[(100, font), stream(300, "BT /F1 12 Tf 72 720 Td (Pot"),
                                    stream(301, "ato) Tj 0 -20 Td (xAB) Tj ET")])
    text = Document(data).get_text_plain(0)
    assert "".join(text.split()) == "Potatoxff"


@pytest.mark.parametrize("base_font, text, right_edge", [
    # Where the fonts' own advance widths end these lines at 12 pt from x = 72, as pdftotext
    # and PyMuPDF end them too.
    ("Helvetica-Bold", "Hamburgefonstiv 0123 WAY", 232.032),
    ("Times-Bold", "Hamburgefonstiv 0123 WAY", 221.328),
    ("Courier-Oblique", "Hamburgefonstiv 0123 WAY", 244.8),
    ("ZapfDingbats", "abgdpqWXYZ 345", 195.696),
    ("TimesNewRoman,Italic", "Hamburgefonstiv 0123 WAY", 209.328),
])
def test_standard_fonts_without_widths_from_any_directory(tmp_path, monkeypatch, base_font, text,
                                                          right_edge):
    # An empty working directory: no resources/ here or above.
    monkeypatch.chdir(tmp_path)
    font = f"<< /Type /Font /Subtype /Type1 /BaseFont /{base_font} >>"
    doc = Document(text_pdf([show(text)], fonts=[("F1", font)]))
    chars = [c for block in doc.get_rawdict(0)["blocks"] for line in block["lines"]
             for span in line["spans"] for c in span["chars"]]
    assert max(c["bbox"][2] for c in chars) == pytest.approx(right_edge, abs=0.1)
