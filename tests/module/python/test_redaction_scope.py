"""Redaction changes only what the rectangles cover: forms that other pages or other
placements draw keep their text, and superseded data is found through the cross-reference
sections, never by searching the file for object headers."""
import pytest

from conftest import HELVETICA, build_pdf, show, text_pdf
from korvane_core import Document


def shared_form_pdf(pages=11):
    """Every page draws form 60 through the shared resources 40; page 0 draws it twice, at
    y 700 and at y 300."""
    form = show("FORMSECRET", x=72, y=700)
    page0 = "q /X Do Q q 1 0 0 1 0 -400 cm /X Do Q " + show("PAGEZERO", y=100)
    objects = [
        (100, HELVETICA),
        (40, "<< /Font << /F1 100 0 R >> /XObject << /X 60 0 R >> >>"),
        (60, f"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 "
             f"100 0 R >> >> /Length {len(form)} >>\nstream\n{form}\nendstream"),
        (50, f"<< /Length {len(page0)} >>\nstream\n{page0}\nendstream"),
        (51, "<< /Length 5 >>\nstream\n/X Do\nendstream"),
    ]
    entries = ["/MediaBox [0 0 612 792] /Resources 40 0 R /Contents 50 0 R"]
    entries += ["/MediaBox [0 0 612 792] /Resources 40 0 R /Contents 51 0 R"] * (pages - 1)
    return build_pdf(entries, extra_objects=objects)


UPPER = [0, 80, 612, 100]   # over the form where it is drawn at y 700
LOWER = [0, 480, 612, 500]  # over the form where page 0 draws it at y 300


@pytest.mark.parametrize("method", ["bytes", "file", "rects"])
def test_form_shared_by_pages_keeps_text_outside_the_rectangles(tmp_path, method):
    pdf = shared_form_pdf()
    doc = Document(pdf)
    assert all(doc.get_text_plain(p).count("FORMSECRET") == (2 if p == 0 else 1)
               for p in range(11))
    target = tmp_path / "out.pdf"
    if method == "bytes":
        out = doc.redact_pages_bytes({0: [UPPER]})
    elif method == "file":
        doc.redact_pages(str(target), {0: [UPPER]})
        out = target.read_bytes()
    else:
        doc.redact_rects(str(target), 0, [UPPER])
        out = target.read_bytes()
    new = Document(out)
    # Page 0 keeps the placement outside the rectangle; pages 1 to 10 keep everything.
    assert new.get_text_plain(0).count("FORMSECRET") == 1
    assert "PAGEZERO" in new.get_text_plain(0)
    for page in range(1, 11):
        assert new.get_text_plain(page).count("FORMSECRET") == 1, page
    # The shared resources and the form are not written again.
    update = out[len(pdf):]
    assert b"\n40 0 obj" not in update and b"\n60 0 obj" not in update


def test_form_whose_every_placement_is_redacted_is_gone_from_the_file():
    pdf = shared_form_pdf(pages=3)
    doc = Document(pdf)
    out = doc.redact_pages_bytes({0: [UPPER, LOWER], 1: [UPPER], 2: [UPPER]})
    assert b"FORMSECRET" not in out
    new = Document(out)
    for page in range(3):
        assert "FORMSECRET" not in new.get_text_plain(page)
    assert "PAGEZERO" in new.get_text_plain(0)


def attachment_pdf():
    """Page content 300 with a secret, an uncompressed embedded PDF whose page content is also
    object 300, and an unrelated stream quoting "300 0 obj ... stream ... endstream"."""
    inner = ("%PDF-1.4\n300 0 obj\n<< /Length 25 >>\nstream\nBT (INNER PAGE TEXT) Tj ET\n"
             "endstream\nendobj\n%%EOF\n")
    quote = "300 0 obj\n<< /Length 12 >>\nstream\nQUOTED BYTES\nendstream\nendobj\n"
    extra = [(201, f"<< /Type /EmbeddedFile /Length {len(inner)} >>\nstream\n{inner}\nendstream"),
             (202, f"<< /Length {len(quote)} >>\nstream\n{quote}\nendstream")]
    content = show("KEEPLINE", "SECRETLINE") + " BT /F1 12 Tf 72 100 Td (9999999999 0 obj) Tj ET"
    return text_pdf([content], extra_objects=extra), inner, quote


def test_superseded_data_is_found_through_cross_references():
    pdf, inner, quote = attachment_pdf()
    doc = Document(pdf)
    text = doc.get_text_plain(0)
    assert "SECRETLINE" in text and "9999999999" in text
    out = doc.redact_pages_bytes({0: [[0, 80, 612, 100]]})
    # The old page content is blanked; the attachment and the quoting stream are not.
    assert b"SECRETLINE" not in out
    assert inner.encode() in out and quote.encode() in out
    new = Document(out)
    assert "KEEPLINE" in new.get_text_plain(0) and "SECRETLINE" not in new.get_text_plain(0)
