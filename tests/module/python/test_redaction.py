"""Document.redact_pages_bytes, redact_pages and redact_rects: arguments, errors, and the
removed text really gone, checked with our own extraction and with qpdf, PyMuPDF and pdftotext."""
import os
import re
import shutil
import subprocess
import sys
import zlib

import pytest

from conftest import HELVETICA, build_pdf, corpus_dir, show, text_pdf
from korvane_core import Document

FULL_PAGE = [0, 0, 2000, 2000]


def require_tool(name):
    path = shutil.which(name)
    if path is None:
        if os.environ.get("CI") == "true":
            pytest.fail(f"{name} missing (CI=true)")
        pytest.skip(f"{name} missing")
    return path


def chars(doc, page):
    """(character, display bbox) of every character drawn, spaces left out."""
    out = []
    for block in doc.get_rawdict(page)["blocks"]:
        for line in block["lines"]:
            for span in line["spans"]:
                out += [(c["c"], c["bbox"]) for c in span["chars"] if not c["c"].isspace()]
    return out


def reach(bbox, rect):
    """How far rect reaches into bbox shrunk by a tenth on each side (negative: a gap)."""
    x0, y0, x1, y1 = bbox
    dx, dy = (x1 - x0) / 10, (y1 - y0) / 10
    return min(min(rect[2], x1 - dx) - max(rect[0], x0 + dx),
               min(rect[3], y1 - dy) - max(rect[1], y0 + dy))


def rect_over(items, first, last):
    """A rectangle over the centres of characters first..last, a little larger."""
    xs = [(b[0] + b[2]) / 2 for _, b in items[first:last + 1]]
    ys = [(b[1] + b[3]) / 2 for _, b in items[first:last + 1]]
    return [min(xs) - 0.5, min(ys) - 0.5, max(xs) + 0.5, max(ys) + 0.5]


def check_redacted(before, after, rects, margin=0.05):
    """Characters clearly under a rectangle are gone; the others keep text and bbox."""
    remaining = list(after)
    removed = kept = 0
    for c, bbox in before:
        r = max(reach(bbox, rect) for rect in rects)
        if r > margin:
            removed += 1
            continue
        if r > -margin:
            continue
        match = next((i for i, (c2, b2) in enumerate(remaining)
                      if c2 == c and all(abs(p - q) <= 0.01 for p, q in zip(bbox, b2))), None)
        assert match is not None, f"{c!r} at {bbox} is gone or moved"
        remaining.pop(match)
        kept += 1
    for c, bbox in after:
        assert all(reach(bbox, rect) <= margin for rect in rects), f"{c!r} at {bbox} remains"
    assert removed > 0 and kept > 0
    return removed, kept


LINES = ("The quick brown fox jumps", "over the lazy dog again", "and SECRETWORD stays hidden")


@pytest.mark.parametrize("page_extra", [
    "/MediaBox [0 0 612 792]",
    "/MediaBox [0 0 612 792] /Rotate 90",
    "/MediaBox [0 0 612 792] /Rotate 180",
    "/MediaBox [0 0 612 792] /Rotate 270",
    "/MediaBox [0 0 612 792] /CropBox [40 50 560 760]",
    "/MediaBox [-30 20 600 800] /CropBox [0 60 500 700] /Rotate 90",
])
def test_rectangles_in_display_coordinates(page_extra):
    pdf = text_pdf([show(*LINES, x=80, y=600)], page_extra=page_extra)
    doc = Document(pdf)
    before = chars(doc, 0)
    rects = [rect_over(before, 4, 12), rect_over(before, len(before) - 3, len(before) - 2)]
    out = doc.redact_pages_bytes({0: rects})
    check_redacted(before, chars(Document(out), 0), rects)


def test_every_method_gives_the_same_file(tmp_path):
    pdf = text_pdf([show(*LINES)])
    doc = Document(pdf)
    rects = [rect_over(chars(doc, 0), 0, 5)]
    as_bytes = doc.redact_pages_bytes({0: rects})
    assert doc.redact_pages(str(tmp_path / "pages.pdf"), {0: rects}) == {}
    counts = doc.redact_rects(str(tmp_path / "rects.pdf"), 0, rects + [FULL_PAGE[:2] + [1, 1]] * 2)
    assert counts == {"scanned_objects": 3, "removed_text_objects": 3, "removed_annotations": 0}
    assert list(counts) == ["scanned_objects", "removed_text_objects", "removed_annotations"]
    assert (tmp_path / "pages.pdf").read_bytes() == as_bytes
    # The two tiny extra rectangles touch nothing.
    assert (tmp_path / "rects.pdf").read_bytes() == as_bytes
    # The ratio is accepted and changes nothing.
    assert doc.redact_pages_bytes({0: rects}, 0.9) == as_bytes
    assert doc.redact_pages_bytes(page_rects_map={0: rects}, min_overlap_ratio=0.0) == as_bytes


def test_no_rectangles_rewrites_without_removing():
    pdf = text_pdf([show(*LINES)])
    out = Document(pdf).redact_pages_bytes({0: []})
    assert out != pdf
    assert Document(out).get_text_plain(0) == Document(pdf).get_text_plain(0)


def test_errors():
    doc = Document(text_pdf([show("one"), show("two")]))
    with pytest.raises(RuntimeError, match="page_index out of range"):
        doc.redact_rects("unused.pdf", 2, [FULL_PAGE])
    with pytest.raises(RuntimeError, match="page_index out of range"):
        doc.redact_rects("unused.pdf", -1, [FULL_PAGE])
    # A call that saves nothing says why.
    bytes_failed = "^save_multiple_pages_content_incremental_to_bytes failed: "
    file_failed = "^save_multiple_pages_content_incremental failed: "
    with pytest.raises(RuntimeError, match=bytes_failed + "no page to redact$"):
        doc.redact_pages_bytes({})
    with pytest.raises(RuntimeError, match=file_failed + "no page to redact$"):
        doc.redact_pages("unused.pdf", {})
    with pytest.raises(RuntimeError,
                       match=bytes_failed + "no page -1 in the document, which has 2 pages$"):
        doc.redact_pages_bytes({-1: [FULL_PAGE]})
    with pytest.raises(RuntimeError, match=file_failed + "no pages 2, 5 in the document"):
        doc.redact_pages("unused.pdf", {2: [FULL_PAGE], 5: []})
    with pytest.raises(RuntimeError, match=file_failed + "the file could not be written$"):
        doc.redact_pages(os.path.join("no", "such", "dir", "x.pdf"), {0: [FULL_PAGE]})
    pdf = text_pdf([show("one")])
    # A file without a cross-reference section is still redacted: the update lists every object.
    unchained = Document(pdf[:pdf.index(b"xref\n")] + b"trailer\n<< /Root 1 0 R >>\n%%EOF\n")
    redacted = unchained.redact_pages_bytes({0: [FULL_PAGE]})
    assert b"/Prev" not in redacted[len(pdf[:pdf.index(b"xref\n")]):]
    assert "one" not in Document(redacted).get_text_plain(0)
    for bad in ([[1, 2, 3]], [[1, 2, 3, 4, 5]], [["a", 2, 3, 4]], [1, 2, 3, 4]):
        with pytest.raises(TypeError):
            doc.redact_pages_bytes({0: bad})
        with pytest.raises(TypeError):
            doc.redact_rects("unused.pdf", 0, bad)
    with pytest.raises(TypeError):
        doc.redact_pages_bytes({"0": [FULL_PAGE]})
    assert not os.path.exists("unused.pdf")


def test_page_outside_the_document_is_left_out():
    pdf = text_pdf([show("first page"), show("second page")])
    doc = Document(pdf)
    out = Document(doc.redact_pages_bytes({1: [FULL_PAGE], 7: [FULL_PAGE], -3: [FULL_PAGE]}))
    assert "first page" in out.get_text_plain(0)
    assert out.get_text_plain(1).strip() == ""


def test_encrypted_document_is_refused_before_any_work(tmp_path):
    pdf = build_pdf(["/MediaBox [0 0 612 792]"], trailer_extra="/Encrypt 9 0 R",
                    extra_objects=[(9, "<< /Filter /Standard /V 1 /R 2 >>")])
    doc = Document(pdf)
    target = tmp_path / "out.pdf"
    for call in (lambda: doc.redact_pages_bytes({0: [FULL_PAGE]}),
                 lambda: doc.redact_pages(str(target), {0: [FULL_PAGE]}),
                 lambda: doc.redact_rects(str(target), 0, [FULL_PAGE])):
        with pytest.raises(RuntimeError, match="encrypted"):
            call()
    assert not target.exists()


def flate_stream(text):
    data = zlib.compress(text.encode("latin-1"))
    return (f"<< /Length {len(data)} /Filter /FlateDecode >>\nstream\n".encode("latin-1") + data +
            b"\nendstream")


def build_binary_pdf(pages, objects):
    """build_pdf for objects whose bodies are bytes (compressed streams)."""
    placeholder = {num: f"@@{num}@@" for num, body in objects if isinstance(body, bytes)}
    pdf = build_pdf(pages, extra_objects=[(num, placeholder.get(num, body))
                                          for num, body in objects])
    # Rebuild with the real bytes and fresh offsets.
    out = bytearray()
    offsets = {}
    body_end = pdf.index(b"xref\n")
    for m in re.finditer(rb"(\d+) 0 obj\n(.*?)\nendobj\n", pdf[:body_end], re.S):
        num = int(m.group(1))
        if not out:
            out += pdf[:m.start()]
        offsets[num] = len(out)
        body = dict(objects).get(num) if num in placeholder else m.group(2)
        out += m.group(1) + b" 0 obj\n" + body + b"\nendobj\n"
    size = max(offsets) + 1
    xref = len(out)
    out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
    for num in range(1, size):
        out += (f"{offsets[num]:010d} 00000 n \n" if num in offsets else "0000000000 65535 f \n").encode()
    out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def test_empty_flate_page_has_nothing_to_remove():
    """A page whose content is a Flate stream of nothing is redacted like any other, and does
    not keep the call's other pages from being redacted."""
    resources = "/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >>"
    pdf = build_binary_pdf(
        [f"{resources} /Contents 50 0 R", f"{resources} /Contents 51 0 R"],
        [(50, flate_stream("")), (51, flate_stream(show("SECRETWORD"))), (100, HELVETICA)])
    out = Document(Document(pdf).redact_pages_bytes({0: [FULL_PAGE], 1: [FULL_PAGE]}))
    assert out.get_text_plain(0).strip() == ""
    assert "SECRETWORD" not in out.get_text_plain(1)


def secret_pdf():
    """Page 0: compressed content with a secret line; page 1: content that does not decode;
    page 2: a form also drawn by page 0, holding a second secret."""
    resources = ("/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> "
                 "/XObject << /X 60 0 R >> >>")
    no_forms = "/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >>"
    form = ("BT /F1 12 Tf 72 300 Td (FORMSECRET and FORMKEPT) Tj ET")
    return build_binary_pdf(
        [f"{resources} /Contents 50 0 R", f"{no_forms} /Contents 51 0 R",
         f"{resources} /Contents 52 0 R"],
        [(100, HELVETICA),
         (50, flate_stream(show("KEEPTHIS line", "SECRETWORD line", y=700) + " q /X Do Q")),
         (51, b"<< /Length 8 /Filter /FlateDecode >>\nstream\n\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8"
              b"\nendstream"),
         (52, flate_stream("q 1 0 0 1 0 -100 cm /X Do Q")),
         (60, b"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 "
              b"100 0 R >> >> " + flate_stream(form)[2:])])


def decoded_streams(pdf):
    out = []
    for m in re.finditer(rb"stream\r?\n(.*?)endstream", pdf, re.S):
        try:
            out.append(zlib.decompressobj().decompress(m.group(1)))
        except zlib.error:
            out.append(m.group(1))
    return out


def redact_secrets(doc):
    """Rectangles over SECRETWORD on page 0 and over FORMSECRET where pages 0 and 2 draw it."""
    page0 = chars(doc, 0)
    text0 = "".join(c for c, _ in page0)
    s = text0.index("SECRETWORD")
    f0 = text0.index("FORMSECRET")
    page2 = chars(doc, 2)
    f = "".join(c for c, _ in page2).index("FORMSECRET")
    return {0: [rect_over(page0, s, s + 9), rect_over(page0, f0, f0 + 9)],
            2: [rect_over(page2, f, f + 9)]}


def test_removed_text_is_gone_from_every_revision(tmp_path):
    pdf = secret_pdf()
    doc = Document(pdf)
    assert "SECRETWORD" in doc.get_text_plain(0) and "FORMSECRET" in doc.get_text_plain(2)
    out = doc.redact_pages_bytes(redact_secrets(doc))
    for secret in (b"SECRETWORD", b"FORMSECRET"):
        assert secret not in out
        assert secret.hex().upper().encode() not in out.upper()
        for data in decoded_streams(out):
            assert secret not in data and secret.hex().upper().encode() not in data.upper()
    # The file keeps its layout: same length up to the update, offsets valid.
    assert len(out) > len(pdf) and out[:9] == pdf[:9]
    new = Document(out)
    text = new.get_text_plain(0)
    assert "KEEPTHIS" in text and "SECRETWORD" not in text and "FORMKEPT" in text
    # The form drawn by pages 0 and 2 loses the secret under both pages' rectangles.
    for page in (0, 2):
        assert "FORMSECRET" not in new.get_text_plain(page)
        assert "FORMKEPT" in new.get_text_plain(page)
    # The page outside the call is left as it was.
    assert re.search(rb"\n3 0 obj", out[len(pdf):]) is not None
    assert re.search(rb"\n4 0 obj", out[len(pdf):]) is None
    # The old content stream of page 0 is a null object in the update.
    assert re.search(rb"\n50 0 obj\nnull\nendobj", out[len(pdf):]) is not None


def test_page_that_cannot_be_rewritten_fails_the_call(tmp_path):
    """Content that does not decode would leave its text if the page were left out of the
    update: the call names every such page, writes nothing and leaves the Document usable."""
    resources = "/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >>"
    pdf = build_binary_pdf(
        [f"{resources} /Contents 50 0 R", f"{resources} /Contents 51 0 R",
         f"{resources} /Contents [50 0 R 52 0 R]", f"{resources} /Contents 53 0 R"],
        [(100, HELVETICA), (50, flate_stream(show("SECRETWORD here"))),
         (51, b"<< /Length 8 /Filter /FlateDecode >>\nstream\n\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8"
              b"\nendstream"),
         (52, b"<< /Length 5 /Filter /FooDecode >>\nstream\nBT ET\nendstream"),
         (53, b"<< /Length 3 /Filter /LZWDecode >>\nstream\n\xff\xff\xff\nendstream")])
    doc = Document(pdf)
    target = tmp_path / "out.pdf"
    for bad in (1, 2, 3):
        calls = [lambda: doc.redact_pages_bytes({0: [FULL_PAGE], bad: [FULL_PAGE]}),
                 lambda: doc.redact_pages(str(target), {0: [FULL_PAGE], bad: [FULL_PAGE]}),
                 lambda: doc.redact_rects(str(target), bad, [FULL_PAGE])]
        for call in calls:
            with pytest.raises(RuntimeError,
                               match=f"^cannot redact page {bad}: its content does not decode$"):
                call()
    with pytest.raises(RuntimeError) as caught:
        doc.redact_pages_bytes({i: [FULL_PAGE] for i in range(4)})
    assert str(caught.value) == ("cannot redact page 1: its content does not decode; "
                                 "page 2: its content does not decode; "
                                 "page 3: its content does not decode")
    assert not target.exists()
    # The Document still works, and page 0 alone redacts.
    assert "SECRETWORD" not in Document(doc.redact_pages_bytes({0: [FULL_PAGE]})).get_text_plain(0)


def test_page_object_that_cannot_be_written_fails_the_call():
    """Without a page tree the pages are the text streams found in the file: none has a page
    object to point at new content."""
    content = show("SECRETWORD")
    pdf = build_pdf([], extra_objects=[
        (50, f"<< /Length {len(content)} >>\nstream\n{content}\nendstream")])
    doc = Document(pdf)
    assert doc.page_count() == 1
    with pytest.raises(RuntimeError, match="^cannot redact page 0: the document has no readable "
                                           "page tree, its pages are content streams found "
                                           "without one$"):
        doc.redact_pages_bytes({0: [FULL_PAGE]})


def test_flate_marked_plain_content_is_read_as_extraction_reads_it():
    """A stream marked /FlateDecode that holds plain operators decodes to nothing: extraction
    shows no text on its page, and redaction of that page fails rather than keep its bytes."""
    plain = show(*LINES).encode("latin-1")
    resources = "/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >>"
    pdf = build_binary_pdf(
        [f"{resources} /Contents 50 0 R", f"{resources} /Contents 51 0 R"],
        [(100, HELVETICA), (50, flate_stream(show("first page"))),
         (51, b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(plain) + plain +
              b"\nendstream")])
    doc = Document(pdf)
    assert chars(doc, 1) == []
    with pytest.raises(RuntimeError, match="cannot redact page 1"):
        doc.redact_pages_bytes({0: [FULL_PAGE], 1: [FULL_PAGE]})
    assert doc.redact_pages_bytes({0: [FULL_PAGE]})


@pytest.mark.parametrize("entries", [
    "",
    "/Contents 50 0 R",
    "/Contents 51 0 R",
    "/Contents []",
], ids=["no contents", "empty stream", "white space only", "empty array"])
def test_page_without_content_is_redacted(tmp_path, entries):
    qpdf = require_tool("qpdf")
    first = show("first page")
    pdf = build_pdf(["/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >> "
                     "/Contents 300 0 R", f"/MediaBox [0 0 612 792] {entries}"],
                    extra_objects=[(100, HELVETICA),
                                   (300, f"<< /Length {len(first)} >>\nstream\n{first}\nendstream"),
                                   (50, "<< /Length 0 >>\nstream\n\nendstream"),
                                   (51, "<< /Length 3 >>\nstream\n \n \nendstream")])
    doc = Document(pdf)
    target = tmp_path / "out.pdf"
    outs = [doc.redact_pages_bytes({1: [FULL_PAGE]}),
            doc.redact_pages_bytes({0: [[0, 0, 1, 1]], 1: [FULL_PAGE]})]
    doc.redact_rects(str(target), 1, [FULL_PAGE])
    outs.append(target.read_bytes())
    for out in outs:
        new = Document(out)
        assert new.page_count() == 2
        assert "first page" in new.get_text_plain(0)
        assert new.get_text_plain(1).strip() == ""
        target.write_bytes(out)
        check = subprocess.run([qpdf, "--check", str(target)], capture_output=True, text=True)
        assert check.returncode == 0, check.stdout + check.stderr


INF = float("inf")


@pytest.mark.parametrize("rect", [[-INF, -INF, INF, INF], [-1e300, -1e300, 1e300, 1e300],
                                  [INF, INF, -INF, -INF], [-1e39, -1e39, 1e39, 1e39]])
@pytest.mark.parametrize("page_extra", ["/MediaBox [0 0 612 792]",
                                        "/MediaBox [0 0 612 792] /Rotate 90",
                                        "/MediaBox [-30 20 600 800] /CropBox [0 60 500 700]"])
def test_rectangle_beyond_the_page_removes_every_glyph(tmp_path, rect, page_extra):
    pdf = text_pdf([show(*LINES, x=80, y=600)], page_extra=page_extra)
    doc = Document(pdf)
    assert len(chars(doc, 0)) > 40
    doc.redact_pages(str(tmp_path / "pages.pdf"), {0: [rect]})
    doc.redact_rects(str(tmp_path / "rects.pdf"), 0, [rect])
    for out in (doc.redact_pages_bytes({0: [rect]}), (tmp_path / "pages.pdf").read_bytes(),
                (tmp_path / "rects.pdf").read_bytes()):
        assert chars(Document(out), 0) == []


def test_rectangle_open_on_three_sides_keeps_what_lies_outside():
    pdf = text_pdf([show(*LINES, x=80, y=600)])
    doc = Document(pdf)
    before = chars(doc, 0)
    first_line_bottom = before[0][1][3]
    rects = [[-INF, -INF, INF, first_line_bottom + 1]]
    check_redacted(before, chars(Document(doc.redact_pages_bytes({0: rects})), 0), rects)


@pytest.mark.parametrize("rect", [[float("nan"), 0, 100, 100], [0, 0, 100, float("nan")]])
def test_nan_rectangle_is_refused_before_any_work(tmp_path, rect):
    doc = Document(text_pdf([show("one"), show("two")]))
    target = tmp_path / "out.pdf"
    calls = [lambda: doc.redact_pages_bytes({0: [FULL_PAGE], 1: [FULL_PAGE, rect]}),
             lambda: doc.redact_pages(str(target), {0: [FULL_PAGE], 1: [rect]}),
             lambda: doc.redact_rects(str(target), 1, [FULL_PAGE, rect])]
    for call in calls:
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == f"rectangle {[float(v) for v in rect]} of page 1 holds NaN"
    assert not target.exists()


def test_output_path_holding_nul_writes_nothing(tmp_path):
    doc = Document(text_pdf([show("one")]))
    target = str(tmp_path / "out.pdf")
    for call in (lambda: doc.redact_pages(target + "\0.txt", {0: [FULL_PAGE]}),
                 lambda: doc.redact_rects(target + "\0.txt", 0, [FULL_PAGE])):
        with pytest.raises(ValueError, match="NUL"):
            call()
    assert list(tmp_path.iterdir()) == []


def test_peers_open_the_output(tmp_path):
    qpdf = require_tool("qpdf")
    pdftotext = require_tool("pdftotext")
    pdf = secret_pdf()
    doc = Document(pdf)
    source = tmp_path / "source.pdf"
    source.write_bytes(pdf)
    target = tmp_path / "redacted.pdf"
    doc.redact_pages(str(target), redact_secrets(doc))
    for path in (source, target):
        check = subprocess.run([qpdf, "--check", str(path)], capture_output=True, text=True)
        problems = [line.replace(str(path), "FILE")
                    for line in check.stdout.splitlines() + check.stderr.splitlines()
                    if "WARNING" in line or "error" in line.lower()]
        if path == source:
            baseline, baseline_rc = set(problems), check.returncode
        else:
            assert check.returncode == baseline_rc, check.stdout + check.stderr
            assert set(problems) <= baseline, problems
    text = subprocess.run([pdftotext, str(target), "-"], capture_output=True, text=True,
                          check=True).stdout
    assert "KEEPTHIS" in text and "FORMKEPT" in text
    assert "SECRETWORD" not in text and "FORMSECRET" not in text
    pymupdf_text = pymupdf_page_texts(target)
    assert "KEEPTHIS" in pymupdf_text[0]
    for page_text in pymupdf_text:
        assert "SECRETWORD" not in page_text and "FORMSECRET" not in page_text


def pymupdf_page_texts(path):
    """Every page's text as PyMuPDF reads it: in this interpreter when it has PyMuPDF, else in
    the Python 3.11 that Debian's package serves."""
    script = ("import sys, fitz\n"
              "for page in fitz.open(sys.argv[1]): print(page.get_text().replace('\\f', ' '), end='\\f')")
    try:
        import fitz  # noqa: F401
        python = sys.executable
    except ImportError:
        python = require_tool("python3.11")
    result = subprocess.run([python, "-c", script, str(path)], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result.stdout.split("\f")[:-1]


def qpdf_reachable(path):
    """What qpdf reads of the file at path: every object it reaches from the trailer, written
    out with their streams decoded."""
    out = path.with_name(path.name + ".qdf")
    done = subprocess.run([require_tool("qpdf"), "--qdf", "--object-streams=disable",
                           "--decode-level=all", str(path), str(out)], capture_output=True)
    # 3: qpdf mended what it warned of, and wrote the file all the same.
    assert done.returncode in (0, 3), done.stderr
    return out.read_bytes()


def test_many_pages_on_worker_threads():
    lines = [f"Page {i} line {k} with words" for i in range(48) for k in range(3)]
    pdf = text_pdf([show(*lines[3 * i:3 * i + 3]) for i in range(48)])
    doc = Document(pdf)
    befores = [chars(doc, i) for i in range(48)]
    rects = {i: [rect_over(befores[i], 2 + i % 5, 6 + i % 7)] for i in range(48)}
    out = Document(doc.redact_pages_bytes(rects))
    for i in range(48):
        check_redacted(befores[i], chars(out, i), rects[i])


def real_files():
    folder = corpus_dir() / "real"
    return sorted(folder.glob("pdfminer-simple*.pdf"))[1:] + sorted(folder.glob("pypdf-*.pdf"))[:4]


def test_real_files_keep_passing_qpdf(tmp_path):
    qpdf = require_tool("qpdf")
    files = real_files()
    if not files and os.environ.get("CI") == "true":
        pytest.fail("real-file corpus missing (CI=true)")
    checked = 0
    for path in files:
        doc = Document(str(path))
        if doc.is_encrypted() or doc.page_count() == 0:
            continue
        x0, y0, x1, y1 = doc.page_rect(0)
        try:
            out = doc.redact_pages_bytes({0: [[x0, y1 / 3, x1, 2 * y1 / 3]]})
        except RuntimeError:
            continue  # a file the writers cannot update
        target = tmp_path / path.name
        target.write_bytes(out)
        before = subprocess.run([qpdf, "--check", str(path)], capture_output=True, text=True)
        after = subprocess.run([qpdf, "--check", str(target)], capture_output=True, text=True)
        assert after.returncode <= before.returncode, f"{path.name}: {after.stdout}{after.stderr}"
        checked += 1
    assert checked > 0 or not files


def test_worker_error_reaches_the_caller():
    """Forms that each draw the next ten times pass the placement bound on one page's worker:
    every thread is joined and the error is raised here, on the calling thread."""
    levels = 7
    objects = [(100, HELVETICA)]
    for level in range(levels):
        nxt = f"/L{level + 1} Do " * 10 if level + 1 < levels else "BT /F1 9 Tf (x) Tj ET"
        content = f"q {nxt} Q"
        resources = (f"/Resources << /XObject << /L{level + 1} {61 + level} 0 R >> "
                     "/Font << /F1 100 0 R >> >>")
        objects.append((60 + level, f"<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] {resources} "
                                    f"/Length {len(content)} >>\nstream\n{content}\nendstream"))
    objects.append((90, "<< /Length 6 >>\nstream\n/L0 Do\nendstream"))
    objects.append((91, f"<< /Length {len(show('fine'))} >>\nstream\n{show('fine')}\nendstream"))
    page = "/MediaBox [0 0 612 792] /Resources << /XObject << /L0 60 0 R >> /Font << /F1 100 0 R >> >>"
    pdf = build_pdf([f"{page} /Contents 91 0 R"] * 6 + [f"{page} /Contents 90 0 R"],
                    extra_objects=objects)
    doc = Document(pdf)
    with pytest.raises(RuntimeError, match="^cannot redact page 6: .*form placements"):
        doc.redact_pages_bytes({i: [FULL_PAGE] for i in range(7)})
    # The document is still usable.
    assert "fine" in Document(doc.redact_pages_bytes({0: [[0, 0, 1, 1]]})).get_text_plain(0)


def test_uninitialised_document_raises():
    doc = Document.__new__(Document)
    with pytest.raises(RuntimeError, match="not initialised"):
        doc.redact_pages_bytes({0: [FULL_PAGE]})
    with pytest.raises(RuntimeError, match="not initialised"):
        doc.redact_rects("unused.pdf", 0, [FULL_PAGE])


def test_document_keeps_reading_the_bytes_it_opened(tmp_path):
    """Redacting into the input's own path replaces the file, not what the Document reads: a
    second redaction from the same Document starts from the original."""
    path = tmp_path / "same.pdf"
    path.write_bytes(text_pdf([show(*LINES)]))
    doc = Document(str(path))
    before = chars(doc, 0)
    first, second = [rect_over(before, 0, 2)], [rect_over(before, 4, 8)]
    doc.redact_pages(str(path), {0: first})
    assert not Document(str(path)).get_text_plain(0).startswith("The")
    assert doc.get_text_plain(0).startswith("The quick")
    doc.redact_pages(str(path), {0: second})
    text = Document(str(path)).get_text_plain(0)
    assert text.startswith("The") and "quick" not in text
    assert sorted(os.listdir(tmp_path)) == ["same.pdf"]


def test_annotation_and_field_appearances_are_kept():
    appearance = show("ANNOTTEXT", x=5, y=5)
    field = show("FIELDTEXT", x=5, y=5)
    resources = "/Resources << /Font << /F1 100 0 R >> >>"
    pdf = text_pdf([show(*LINES)], page_extra="/MediaBox [0 0 612 792] /Annots [60 0 R 61 0 R]",
                   extra_objects=[
                       (60, "<< /Type /Annot /Subtype /FreeText /Rect [72 100 300 130] "
                            "/AP << /N 70 0 R >> >>"),
                       (61, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /V (FIELDTEXT) "
                            "/Rect [72 200 300 230] /AP << /N 71 0 R >> >>"),
                       (70, f"<< /Type /XObject /Subtype /Form /BBox [0 0 228 30] {resources} "
                            f"/Length {len(appearance)} >>\nstream\n{appearance}\nendstream"),
                       (71, f"<< /Type /XObject /Subtype /Form /BBox [0 0 228 30] {resources} "
                            f"/Length {len(field)} >>\nstream\n{field}\nendstream")])
    out = Document(pdf).redact_pages_bytes({0: [FULL_PAGE]})
    update = out[len(pdf):]
    assert b"ANNOTTEXT" in out and b"FIELDTEXT" in out
    assert re.search(rb"\n7[01] 0 obj", update) is None
    assert re.search(rb"\n6[01] 0 obj", update) is None
    assert b"/Annots [60 0 R 61 0 R]" in update
    assert "quick" not in Document(out).get_text_plain(0)


@pytest.mark.parametrize("page_extra, words, cut", [
    ("/MediaBox [0 0 612 792]", 10, 1),
    ("/MediaBox [0 0 612 792] /CropBox [40 50 560 760] /Rotate 90", 3, 2),
])
def test_page_text_and_a_whole_page_redaction_agree(page_extra, words, cut):
    # Words at and beyond every edge of the visible page: above the top with only the descent
    # reaching in, just inside, just below; the page's own rectangle redacts all that is text.
    # Of a word set 7 pt under the bottom edge only the W is text: the g's ink stays outside.
    content = "BT /F1 12 Tf " + " ".join(
        f"1 0 0 1 {x} {y} Tm (Wg) Tj" for x, y in [
            (100, 793), (100, 791), (150, -7), (200, -8), (-8, 400), (598, 380),
            (300, 763), (300, 757), (45, 300), (36, 320), (556, 300), (150, 43), (150, 40)])
    content += " ET"
    doc = Document(text_pdf([content], page_extra=page_extra))
    assert doc.get_text_plain(0).count("Wg") == words
    assert doc.get_text_plain(0).count("W") == words + cut
    assert "W" not in Document(doc.redact_pages_bytes({0: [list(doc.page_rect(0))]})).get_text_plain(0)
