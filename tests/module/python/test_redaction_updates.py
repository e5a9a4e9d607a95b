"""Redaction saved as an incremental update of files whose structure other writers got wrong:
the update must read back the same in qpdf and PyMuPDF as in our own reader."""
import re
import subprocess

import pytest

from conftest import HELVETICA, show
from korvane_core import Document
from test_redaction import chars, pymupdf_page_texts, rect_over, require_tool

CONTENT = show("KEEPTHIS line", "SECRETWORD line", y=700)
PAGE = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 6 0 R >> >> /Contents 4 0 R >>")


def objects(content_length=None):
    """Catalog 1, page tree 2, page 3, content 4, font 6, as (number, bytes) in file order."""
    data = CONTENT.encode("latin-1")
    length = len(data) if content_length is None else content_length
    return [(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
            (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
            (3, PAGE),
            (4, b"<< /Length %d >>\nstream\n" % length + data + b"\nendstream"),
            (6, HELVETICA.encode("latin-1"))]


def write_objects(out, items):
    offsets = {}
    for num, body in items:
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + body + b"\nendobj\n"
    return offsets


def classic_pdf(trailer_extra=b"", content_length=None):
    out = bytearray(b"%PDF-1.7\n")
    offsets = write_objects(out, objects(content_length))
    xref = len(out)
    out += b"xref\n0 7\n0000000000 65535 f \n"
    for num in range(1, 7):
        out += (b"%010d 00000 n \n" % offsets[num] if num in offsets
                else b"0000000000 65535 f \n")
    out += b"trailer\n<< /Size 7 /Root 1 0 R " + trailer_extra + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def xref_stream_leaving_itself_out():
    """The cross-reference stream is object 7, /Index [0 7] lists 0 to 6: not itself."""
    out = bytearray(b"%PDF-1.7\n")
    offsets = write_objects(out, objects())
    rows = b"\x00\x00\x00\x00\x00\xff\xff"
    for num in range(1, 7):
        rows += (b"\x01" + offsets[num].to_bytes(4, "big") + b"\x00\x00" if num in offsets
                 else b"\x00\x00\x00\x00\x00\x00\x00")
    xref = len(out)
    out += (b"7 0 obj\n<< /Type /XRef /Size 8 /Index [0 7] /W [1 4 2] /Root 1 0 R /Length %d >>"
            b"\nstream\n" % len(rows) + rows + b"\nendstream\nendobj\n")
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


CASES = {
    "xref stream without its own entry": xref_stream_leaving_itself_out,
    # The content's /Length reaches over the font object that follows it.
    "length past the data": lambda: classic_pdf(content_length=len(CONTENT) + 120),
    "direct info": lambda: classic_pdf(b"/Info << /Title (Direct) /Author (A) >>"),
}


def qpdf_problems(qpdf, path):
    check = subprocess.run([qpdf, "--check", str(path)], capture_output=True, text=True)
    return check.returncode, {line.replace(str(path), "FILE")
                              for line in check.stdout.splitlines() + check.stderr.splitlines()
                              if line.startswith(("WARNING", "ERROR"))}


@pytest.mark.parametrize("case", sorted(CASES))
def test_peers_read_the_update_as_we_do(tmp_path, case):
    qpdf = require_tool("qpdf")
    pdf = CASES[case]()
    doc = Document(pdf)
    before = chars(doc, 0)
    start = "".join(c for c, _ in before).index("SECRETWORD")
    out = doc.redact_pages_bytes({0: [rect_over(before, start, start + 9)]})
    source, target = tmp_path / "source.pdf", tmp_path / "redacted.pdf"
    source.write_bytes(pdf)
    target.write_bytes(out)
    rc_in, problems_in = qpdf_problems(qpdf, source)
    rc_out, problems_out = qpdf_problems(qpdf, target)
    # No problem that the source did not have (the source's own may be gone).
    assert rc_out in (0, rc_in) and problems_out <= problems_in, problems_out - problems_in
    pages = subprocess.run([qpdf, "--show-npages", str(target)], capture_output=True, text=True)
    assert pages.stdout.strip() == "1"
    texts = pymupdf_page_texts(target)
    assert len(texts) == 1
    assert "KEEPTHIS" in texts[0] and "SECRETWORD" not in texts[0]
    ours = "".join(c for c, _ in chars(Document(out), 0))
    assert "KEEPTHIS" in ours and "SECRETWORD" not in ours
    # The update holds its own objects only: no copy of the font object that follows the
    # content in the source.
    assert b"6 0 obj" not in out[len(pdf):]
    # The newest section: a table and its trailer, or a cross-reference stream after a stream.
    trailer = out[int(re.findall(rb"startxref\s+(\d+)", out)[-1]):]
    assert trailer.count(b"/Root") == 1 and trailer.count(b"/Info") <= 1
    if case == "direct info":
        assert b"/Info << /Title (Direct) /Author (A) >>" in trailer
