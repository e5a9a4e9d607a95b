"""Document: constructors, argument conversion and the document queries."""
import os
import pathlib
import threading

import pytest

from conftest import build_pdf, text_pdf
from korvane_core import Document


class BytesSubclass(bytes):
    pass


def test_bytes_and_path_constructors_agree(tmp_path, three_pages):
    path = tmp_path / "three.pdf"
    path.write_bytes(three_pages)
    for doc in (Document(three_pages), Document(BytesSubclass(three_pages)), Document(str(path)),
                Document(bytearray(three_pages)), Document(memoryview(three_pages)),
                Document(memoryview(bytearray(three_pages))[0:]),
                # A strided view: every second byte of a doubled copy.
                Document(memoryview(bytes(b for pair in zip(three_pages, three_pages)
                                          for b in pair))[::2])):
        assert doc.page_count() == 3
        assert doc.is_encrypted() is False


def test_non_ascii_path(tmp_path, three_pages):
    path = tmp_path / "dokument-ü-文.pdf"
    path.write_bytes(three_pages)
    assert Document(str(path)).page_count() == 3


@pytest.mark.parametrize(
    "argument",
    [pathlib.Path("x.pdf"), 3, None, 1.5, ["a.pdf"], "bad-\udcff-surrogate.pdf"],
    ids=["pathlib", "int", "None", "float", "list", "unencodable str"],
)
def test_constructor_argument_types(argument):
    with pytest.raises(TypeError):
        Document(argument)


def test_constructor_is_positional_only(three_pages):
    with pytest.raises(TypeError):
        Document(pdf=three_pages)
    with pytest.raises(TypeError):
        Document()
    with pytest.raises(TypeError):
        Document(three_pages, three_pages)


@pytest.mark.parametrize(
    "make_path",
    [
        lambda tmp: tmp / "missing.pdf",
        lambda tmp: tmp,  # a directory
        lambda tmp: str(tmp / "a.pdf") + "\0.txt",  # the system would open only "a.pdf"
        lambda tmp: (os.mkfifo(tmp / "pipe.pdf"), tmp / "pipe.pdf")[1],  # would block
        lambda tmp: "/dev/zero",  # reads on without an end
    ],
    ids=["missing", "directory", "embedded NUL", "fifo", "device"],
)
def test_unopenable_path(tmp_path, three_pages, make_path):
    (tmp_path / "a.pdf").write_bytes(three_pages)
    with pytest.raises(RuntimeError, match="^Cannot open PDF file or xref not found$"):
        Document(str(make_path(tmp_path)))


def test_a_bytearray_or_memoryview_is_never_a_path(tmp_path, three_pages):
    path = tmp_path / "three.pdf"
    path.write_bytes(three_pages)
    for data in (bytearray(str(path).encode()), memoryview(str(path).encode())):
        assert Document(data).page_count() == 0  # the bytes of a name, not the named file
    with pytest.raises(RuntimeError, match="^Cannot open PDF from bytes or xref not found$"):
        Document(bytearray())


@pytest.mark.parametrize(
    "content",
    [b"", b"hello, this is not a PDF\n", b"%PDF-1.7\n", b"\0" * 4096],
    ids=["empty", "text", "header only", "zeros"],
)
def test_not_a_pdf_opens_without_pages(tmp_path, content):
    path = tmp_path / "not.pdf"
    path.write_bytes(content)
    docs = [Document(str(path))]
    if content:  # no bytes at all are refused (below)
        docs.append(Document(content))
    for doc in docs:
        assert doc.page_count() == 0
        assert doc.is_encrypted() is False


def test_empty_bytes_are_refused_and_never_read_as_a_file(tmp_path, monkeypatch, three_pages):
    # A document from bytes carries the placeholder path "<memory>": a file of that name in
    # the working directory must never stand in for its bytes.
    monkeypatch.chdir(tmp_path)
    (tmp_path / "<memory>").write_bytes(three_pages)
    with pytest.raises(RuntimeError, match="^Cannot open PDF from bytes or xref not found$"):
        Document(b"")
    one = build_pdf(["/MediaBox [0 0 100 50]"])
    doc = Document(one)
    assert doc.render_page(0)["width"] == 100
    assert doc.get_drawings(0) == []
    assert doc.insert_text_to_pages_json("{}") == one


def test_encrypted_flag():
    pdf = build_pdf(["/MediaBox [0 0 612 792]"], trailer_extra="/Encrypt 9 0 R",
                    extra_objects=[(9, "<< /Filter /Standard /V 1 /R 2 >>")])
    doc = Document(pdf)
    assert doc.is_encrypted() is True
    assert doc.page_count() == 1


def test_queries_take_no_arguments(three_pages):
    doc = Document(three_pages)
    for method in (doc.page_count, doc.is_encrypted, doc.clear_page_cache):
        with pytest.raises(TypeError):
            method(0)


def test_clear_page_cache_changes_nothing(three_pages):
    doc = Document(three_pages)
    assert doc.clear_page_cache() is None
    assert doc.page_count() == 3
    assert doc.clear_page_cache() is None


@pytest.mark.parametrize("rewrite", [b"", b"%PDF-1.4\n"], ids=["truncated", "rewritten"])
def test_file_changed_while_open_keeps_the_bytes_of_the_open(tmp_path, rewrite):
    # The file was mapped: the first page read after another program truncated it died of
    # SIGBUS (exit status 135).
    path = tmp_path / "changing.pdf"
    path.write_bytes(text_pdf(["BT /F1 12 Tf 72 720 Td (still here) Tj ET"]))
    doc = Document(str(path))
    os.truncate(path, 0)
    path.write_bytes(rewrite)
    assert "still here" in doc.get_text_plain(0)


def test_document_outlives_its_source(tmp_path, three_pages):
    path = tmp_path / "gone.pdf"
    path.write_bytes(three_pages)
    from_path = Document(str(path))
    data = bytearray(three_pages)
    from_bytes = Document(bytes(data))
    path.unlink()
    data[:] = b"\0" * len(data)
    assert from_path.page_count() == 3
    assert from_bytes.page_count() == 3


def test_real_corpus(real_corpus):
    assert len(real_corpus) >= 70
    for path, pages, encrypted in real_corpus:
        by_path = Document(str(path))
        by_bytes = Document(path.read_bytes())
        assert by_path.page_count() == by_bytes.page_count(), path.name
        if pages is not None:
            assert by_path.page_count() == pages, path.name
        assert by_path.is_encrypted() == by_bytes.is_encrypted(), path.name
        if encrypted:
            assert by_path.is_encrypted() is True, path.name


def test_many_threads_share_one_document(three_pages):
    doc = Document(three_pages)
    counts = []

    def work():
        counts.extend(doc.page_count() for _ in range(200))

    threads = [threading.Thread(target=work) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert counts == [3] * 1600


# Arguments that every method of the class accepts, so that a call reaches its body.
METHOD_ARGUMENTS = {
    "page_count": (), "is_encrypted": (), "clear_page_cache": (), "page_rect": (0,),
    "get_text_plain": (0,), "get_dict": (0,), "get_rawdict": (0,), "get_blocks": (0,),
    "extract_text": (0,), "get_all_text": (), "get_json": (0,), "get_all_dicts_json": (),
    "get_drawings": (0,), "redact_pages_bytes": ({0: [(0, 0, 1, 1)]},),
    "redact_pages": ("out.pdf", {0: [(0, 0, 1, 1)]}), "redact_rects": ("out.pdf", 0, []),
    "insert_text_to_pages_json": ("{}",), "get_page_font_basenames": (0,),
    "render_page": (0,),
}


def test_methods_of_an_instance_never_constructed():
    methods = [name for name, value in vars(Document).items()
               if not name.startswith("_") and callable(value)]
    assert sorted(set(methods) - set(METHOD_ARGUMENTS)) == [], "give them arguments above"
    blank = Document.__new__(Document)
    for name in methods:
        with pytest.raises(RuntimeError, match="constructor never ran"):
            getattr(blank, name)(*METHOD_ARGUMENTS[name])


@pytest.mark.parametrize("method, returns", [
    ("page_count", "int"), ("is_encrypted", "bool"), ("clear_page_cache", "None"),
    ("page_rect", "List[float[4]]"), ("get_text_plain", "str"), ("get_dict", "dict"),
    ("get_rawdict", "dict"), ("get_blocks", "list"), ("extract_text", "str"),
    ("get_all_text", "str"), ("get_json", "str"), ("get_all_dicts_json", "str"),
    ("get_page_font_basenames", "dict"),
])
def test_signatures_name_the_result_type(method, returns):
    signature = getattr(Document, method).__doc__.splitlines()[0]
    assert signature.endswith(f") -> {returns}"), signature


def test_the_kept_sample_is_the_main_jobs_default():
    """tools/run_main.sh reads samples/sample.pdf when given no file: it is in the repository,
    opens, and gives its text, whatever the directory the checkout sits in."""
    from conftest import SOURCE_DIR

    script = (SOURCE_DIR / "tools" / "run_main.sh").read_text()
    assert "FILE=${1:-samples/sample.pdf}" in script
    doc = Document(str(SOURCE_DIR / "samples" / "sample.pdf"))
    assert doc.page_count() == 2
    assert doc.get_text_plain(0).startswith("Korvane sample document\n")
    assert "red word." in doc.get_text_plain(0)
    assert "Second page" in doc.get_text_plain(1)
    assert {span["color"] for block in doc.get_dict(0)["blocks"] for line in block["lines"]
            for span in line["spans"]} >= {0, 0xCC1A1A}
