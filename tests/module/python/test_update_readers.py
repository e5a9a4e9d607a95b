"""Redaction and text insertion on files whose cross-reference data other readers take in more
than one way: the catalog of another generation, a newest section that is a cross-reference
stream, a "startxref" that points nowhere, a /Size that claims more objects than the file holds.
qpdf, PyMuPDF and pdftotext must read the result as our own reader does."""
import json
import re
import subprocess
import zlib

import pytest

from conftest import HELVETICA, show
from korvane_core import Document
from test_insert_text import sans  # noqa: F401  (fixture)
from test_redaction import chars, pymupdf_page_texts, rect_over, require_tool

PAGE = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        "/Resources << /Font << /F1 6 0 R >> >> /Contents {} 0 R >>")
INFO = b"<< /Title (Kept title) /Producer (fixture) >>"


def stream(data, entries=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), entries) + data + b"\nendstream"


def content(*lines):
    return stream(show(*lines, y=700).encode("latin-1"))


def one_page_objects(first_line="KEEPTHIS line"):
    return [(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
            (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
            (3, PAGE.format(4).encode()),
            (4, content(first_line, "SECRETWORD line")),
            (5, INFO),
            (6, HELVETICA.encode("latin-1"))]


def classic_pdf(objects, trailer, generations=None, prev=None,
                head=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", headers=None):
    """head followed by the objects and a classic section listing them; headers replaces the
    "N G obj" line of the objects it names."""
    generations = generations or {}
    headers = headers or {}
    out = bytearray(head)
    offsets = {}
    for num, body in objects:
        offsets[num] = len(out)
        header = headers.get(num, b"%d %d obj\n" % (num, generations.get(num, 0)))
        out += header + body + b"\nendobj\n"
    size = max(offsets) + 1
    xref = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n"
    for num in sorted(offsets):
        out += b"%d 1\n%010d %05d n \n" % (num, offsets[num], generations.get(num, 0))
    if prev is not None:
        trailer += b" /Prev %d" % prev
    out += b"trailer\n<< /Size %d " % size + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def catalog_of_generation_one():
    return classic_pdf(one_page_objects(), b"/Root 1 1 R /Info 5 0 R", generations={1: 1})


def newest_section_a_stream():
    """Two pages; catalog, page tree, pages and font packed in object stream 9; the contents,
    the information dictionary and the cross-reference stream 10 plain."""
    packed = [(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
              (2, b"<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>"),
              (3, PAGE.format(4).encode()), (7, PAGE.format(8).encode()),
              (6, HELVETICA.encode("latin-1"))]
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    header, body = b"", b""
    for num, text in packed:
        header += b"%d %d " % (num, len(body))
        body += text + b"\n"
    for num, text in [(4, content("KEEPTHIS line", "SECRETWORD line")),
                      (8, content("OTHERPAGE text", "MOREWORDS here")),
                      (9, stream(zlib.compress(header + body), b"/Type /ObjStm /N %d /First %d "
                                 b"/Filter /FlateDecode " % (len(packed), len(header)))),
                      (5, INFO)]:
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + text + b"\nendobj\n"
    xref = len(out)
    index = {num: k for k, (num, _) in enumerate(packed)}
    rows = b"\x00\x00\x00\x00\x00\xff\xff"
    for num in range(1, 11):
        if num == 10:
            rows += b"\x01" + xref.to_bytes(4, "big") + b"\x00\x00"
        elif num in offsets:
            rows += b"\x01" + offsets[num].to_bytes(4, "big") + b"\x00\x00"
        else:
            rows += b"\x02" + (9).to_bytes(4, "big") + index[num].to_bytes(2, "big")
    entries = (b"/Type /XRef /Size 11 /W [1 4 2] /Root 1 0 R /Info 5 0 R /ID [<0A> <0B>] "
               b"/Filter /FlateDecode ")
    out += b"10 0 obj\n" + stream(zlib.compress(rows), entries) + b"\nendobj\n"
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def startxref_pointing_nowhere():
    pdf = classic_pdf(one_page_objects(), b"/Root 1 0 R /Info 5 0 R /ID [<0102> <0304>]")
    return pdf[:pdf.rindex(b"startxref")] + b"startxref\n99999\n%%EOF\n"


def size_claiming(size):
    pdf = classic_pdf(one_page_objects(), b"/Root 1 0 R /Info 5 0 R")
    return pdf.replace(b"trailer\n<< /Size 7 ", b"trailer\n<< /Size %d " % size)


def page_drawing_two_streams(contents_value, page_entries=b""):
    """One page whose /Contents value names stream 4 (the text to redact) and stream 7 (the
    text to keep) as contents_value says, the page dictionary holding page_entries first."""
    objects = dict(one_page_objects())
    objects[3] = (b"<< /Type /Page " + page_entries + b"/Parent 2 0 R /MediaBox [0 0 612 792] "
                  b"/Resources << /Font << /F1 6 0 R >> >> /Contents " + contents_value + b" >>")
    objects[4] = content("SECRETWORD line")
    objects[7] = stream(show("KEEPTHIS line", y=600).encode("latin-1"))
    return classic_pdf(sorted(objects.items()), b"/Root 1 0 R /Info 5 0 R")


def comment_between_trailer_keys_and_values():
    return classic_pdf(one_page_objects(), b"/Root 1 0 R /Info%c\n5 0 R /ID%c\n[<0102> <0304>]")


LEADING = b"MIME-Version: 1.0\r\nContent-Type: application/pdf\r\n\r\n"


def pointing_nowhere(pdf):
    return pdf[:pdf.rindex(b"startxref")] + b"startxref\n99999\n%%EOF\n"


def two_revisions(prev_text=b"OFFSET", trailer_tail=b""):
    """The page's content replaced in a second revision, whose trailer states /Prev as
    prev_text (OFFSET standing for the earlier section's offset) and ends with trailer_tail."""
    older = classic_pdf(one_page_objects("OLDREVISION line"),
                        b"/Root 1 0 R /Info 5 0 R /ID [<0102> <0304>]")
    offset = int(re.findall(rb"startxref\s+(\d+)", older)[-1])
    trailer = (b"/Root 1 0 R /Info 5 0 R /ID [<0102> <0304>] /Prev " +
               prev_text.replace(b"OFFSET", b"%d" % offset) + trailer_tail)
    return classic_pdf([(4, content("KEEPTHIS line", "SECRETWORD line"))], trailer,
                       head=older)


def check_listed_whole(pdf, out):
    """No /Prev the damaged chain cannot follow; the trailer's entries kept."""
    section = newest_section(out)
    assert b"/Prev" not in section
    assert b"/Info 5 0 R" in section and b"/ID [<0102> <0304>]" in section


def check_packed_listed(pdf, out):
    """A cross-reference stream listing the packed objects, without /Prev, keeping /Info and
    /ID."""
    section = newest_section(out)
    assert re.match(rb"\d+ 0 obj\n<< /Type /XRef ", section), section[:80]
    assert b"/Prev" not in section
    assert b"/Info 5 0 R" in section and b"/ID [<0A> <0B>]" in section


def check_trailer_kept(pdf, out):
    trailer = newest_section(out)
    assert b"/Info 5 0 R" in trailer and b"/ID [<0102> <0304>]" in trailer


def headers_with_comments():
    """The page's header holds a comment, and one between the catalog's "obj" and "<<" holds
    "<<"."""
    return classic_pdf(one_page_objects(), b"/Root 1 0 R /Info 5 0 R",
                       headers={3: b"3 0 % the page\nobj\n", 1: b"1 0 obj % <<\n"})


def update_of(pdf, out):
    """What redaction appended to the file."""
    return out[len(pdf):]


def newest_section(out):
    return out[int(re.findall(rb"startxref\s+(\d+)", out)[-1]):]


def check_catalog_generation(pdf, out):
    assert b"/Root 1 1 R" in newest_section(out)


def check_stream_section(pdf, out):
    section = newest_section(out)
    assert re.match(rb"\d+ 0 obj\n<< /Type /XRef ", section), section[:80]
    assert b"/Prev %d" % int(re.findall(rb"startxref\s+(\d+)", pdf)[-1]) in section
    assert b"/XRefStm" not in section and b"trailer" not in update_of(pdf, out)


def check_repaired_trailer(pdf, out):
    trailer = newest_section(out)
    trailer = trailer[trailer.index(b"trailer"):]
    assert b"/Prev" not in trailer
    assert b"/Info 5 0 R" in trailer and b"/ID [<0102> <0304>]" in trailer


def check_numbers(pdf, out):
    numbers = [int(n) for n in re.findall(rb"(?m)^(\d+) \d+ obj", update_of(pdf, out))]
    assert numbers and max(numbers) < 100
    assert all(int(s) <= 8388608 for s in re.findall(rb"/Size (\d+)", newest_section(out)))


CASES = {
    "catalog of generation 1": (catalog_of_generation_one, check_catalog_generation),
    "newest section a stream": (newest_section_a_stream, check_stream_section),
    "startxref pointing nowhere": (startxref_pointing_nowhere, check_repaired_trailer),
    "size claims 8388608": (lambda: size_claiming(8388608), check_numbers),
    "size claims 100000000": (lambda: size_claiming(100000000), check_numbers),
    # A /Contents array holding null or a name names every stream after it too.
    "contents array holding null": (lambda: page_drawing_two_streams(b"[4 0 R null 7 0 R]"),
                                    lambda pdf, out: None),
    "contents array holding a name": (lambda: page_drawing_two_streams(b"[4 0 R /X 7 0 R]"),
                                      lambda pdf, out: None),
    # Comments stand wherever white space may, holding what would end a dictionary or array.
    "comments in the page dictionary": (
        lambda: page_drawing_two_streams(b"% 99 0 R\n[4 0 R % x ]\n 7 0 R]", b"% >>\n"),
        lambda pdf, out: None),
    "comments in the trailer": (comment_between_trailer_keys_and_values, check_trailer_kept),
    "comments in object headers": (headers_with_comments, lambda pdf, out: None),
    # Offsets in a file with bytes before its header count from the header.
    "leading bytes, classic table": (
        lambda: LEADING + classic_pdf(one_page_objects(), b"/Root 1 0 R /Info 5 0 R"),
        lambda pdf, out: None),
    "leading bytes, packed objects": (lambda: LEADING + newest_section_a_stream(),
                                      lambda pdf, out: None),
    "stream file, startxref pointing nowhere": (
        lambda: pointing_nowhere(newest_section_a_stream()), check_packed_listed),
    "prev not an integer": (lambda: two_revisions(b"OFFSET.0"), check_listed_whole),
    "prev a reference": (lambda: two_revisions(b"12 0 R"), check_listed_whole),
    "damaged trailer": (lambda: two_revisions(trailer_tail=b" /Note (never closed"),
                        check_listed_whole),
}


def qpdf_view(path):
    """qpdf's exit code, its problems with numbers and the path blanked, and its page count."""
    qpdf = require_tool("qpdf")
    check = subprocess.run([qpdf, "--check", str(path)], capture_output=True, text=True)
    problems = {re.sub(r"\d+", "#", line.replace(str(path), "FILE"))
                for line in (check.stdout + check.stderr).splitlines()
                if line.startswith(("WARNING", "ERROR", "qpdf:"))}
    pages = subprocess.run([qpdf, "--show-npages", str(path)], capture_output=True, text=True)
    return check.returncode, problems, pages.stdout.strip()


def pdftotext_pages(path):
    run = subprocess.run([require_tool("pdftotext"), str(path), "-"], capture_output=True,
                         text=True)
    assert "Error" not in run.stderr, run.stderr
    return run.stdout.split("\f")[:-1]


def pdfinfo_title(path):
    run = subprocess.run([require_tool("pdfinfo"), str(path)], capture_output=True, text=True)
    return re.findall(r"(?m)^Title:\s*(.*)$", run.stdout)


@pytest.mark.parametrize("method", ["redact", "insert"])
@pytest.mark.parametrize("case", sorted(CASES))
def test_other_readers_read_the_update_as_we_do(tmp_path, sans, case, method):  # noqa: F811
    make, check_update = CASES[case]
    pdf = make()
    doc = Document(pdf)
    page_count = doc.page_count()
    assert "KEEPTHIS" in doc.get_text_plain(0)
    if method == "redact":
        before = chars(doc, 0)
        start = "".join(c for c, _ in before).index("SECRETWORD")
        out = doc.redact_pages_bytes({0: [rect_over(before, start, start + 9)]})
        check_update(pdf, out)
    else:
        tasks = {"0": [{"text": "INSERTEDNOTE", "rect": [72, 300, 400, 340], "color": [0, 0, 0],
                        "size": 12}]}
        out = doc.insert_text_to_pages_json(json.dumps(tasks), sans)
    source, target = tmp_path / "source.pdf", tmp_path / "target.pdf"
    source.write_bytes(pdf)
    target.write_bytes(out)

    ours = Document(out)
    readers = {"ours": [ours.get_text_plain(i) for i in range(ours.page_count())],
               "PyMuPDF": pymupdf_page_texts(target), "pdftotext": pdftotext_pages(target)}
    for reader, pages in readers.items():
        assert len(pages) == page_count, reader
        assert "KEEPTHIS" in pages[0], reader
        if method == "redact":
            assert "SECRETWORD" not in pages[0], reader
        else:
            assert "INSERTEDNOTE" in pages[0] and "SECRETWORD" in pages[0], reader
        if page_count > 1:
            assert "OTHERPAGE" in pages[1], reader
    rc_in, problems_in, _ = qpdf_view(source)
    rc_out, problems_out, pages = qpdf_view(target)
    assert rc_out in (0, rc_in) and problems_out <= problems_in, problems_out - problems_in
    assert pages == str(page_count)
    # The update keeps /Info even where a reader's repair of the input misses it.
    assert pdfinfo_title(target) == ["Kept title"]


def test_repaired_file_is_updated_from_its_newest_revision(sans):  # noqa: F811
    """Two revisions of the page's content and a "startxref" that points nowhere: the newest
    revision is the one read, redacted and drawn over."""
    older = classic_pdf(one_page_objects("OLDREVISION line"), b"/Root 1 0 R")
    newer = classic_pdf([(4, content("NEWREVISION line", "SECRETWORD line"))], b"/Root 1 0 R",
                        prev=int(re.findall(rb"startxref\s+(\d+)", older)[-1]), head=older)
    pdf = newer[:newer.rindex(b"startxref")] + b"startxref\n99999\n%%EOF\n"
    doc = Document(pdf)
    assert "NEWREVISION" in doc.get_text_plain(0)

    redacted = doc.redact_pages_bytes({0: [[0, 0, 612, 792]]})
    assert b"NEWREVISION" not in redacted
    assert Document(redacted).get_text_plain(0).strip() == ""

    tasks = {"0": [{"text": "INSERTEDNOTE", "rect": [72, 300, 400, 340], "color": [0, 0, 0],
                    "size": 12}]}
    inserted = Document(pdf).insert_text_to_pages_json(json.dumps(tasks), sans)
    text = Document(inserted).get_text_plain(0)
    assert "NEWREVISION" in text and "INSERTEDNOTE" in text and "OLDREVISION" not in text


def test_no_object_number_left_refuses_the_call(sans):  # noqa: F811
    """An object numbered 8388607, the largest readers accept, leaves no number for new ones."""
    pdf = classic_pdf(one_page_objects() + [(8388607, b"(last)")], b"/Root 1 0 R")
    tasks = {"0": [{"text": "INSERTEDNOTE", "rect": [72, 300, 400, 340], "color": [0, 0, 0],
                    "size": 12}]}
    with pytest.raises(RuntimeError, match="past 8388607"):
        Document(pdf).insert_text_to_pages_json(json.dumps(tasks), sans)
    with pytest.raises(RuntimeError):
        Document(pdf).redact_pages_bytes({0: [[0, 0, 612, 792]]})


@pytest.mark.parametrize("method", ["redact", "insert"])
@pytest.mark.parametrize("tail", ["pointing nowhere", "no startxref"])
def test_encrypted_file_with_a_damaged_tail_is_refused(sans, tail, method):  # noqa: F811
    """/Encrypt in a trailer the damaged tail does not lead to still makes the file encrypted:
    clear objects written into it would leave no page any reader can read."""
    encrypt = (9, b"<< /Filter /Standard /V 1 /R 2 /O <%s> /U <%s> /P -4 >>"
               % (b"11" * 32, b"22" * 32))
    pdf = classic_pdf(one_page_objects() + [encrypt],
                      b"/Root 1 0 R /Info 5 0 R /Encrypt 9 0 R /ID [<0102> <0304>]")
    pdf = pointing_nowhere(pdf) if tail == "pointing nowhere" else pdf[:pdf.rindex(b"startxref")]
    doc = Document(pdf)
    with pytest.raises(RuntimeError, match="encrypted"):
        if method == "redact":
            doc.redact_pages_bytes({0: [[0, 0, 612, 792]]})
        else:
            tasks = {"0": [{"text": "INSERTEDNOTE", "rect": [72, 300, 400, 340],
                            "color": [0, 0, 0], "size": 12}]}
            doc.insert_text_to_pages_json(json.dumps(tasks), sans)
