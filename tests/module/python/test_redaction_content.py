"""Redaction of content that reaches beyond the removed glyphs: the replacement text of marked
content (named, inline, or in a sequence its stream ends), and text that clips what is painted
after it."""
import pytest

from conftest import HELVETICA, build_pdf
from korvane_core import Document
from test_redaction_places import check_every_revision


def content_object(num, content):
    data = content.encode("latin-1")
    return (num, f"<< /Length {len(data)} >>\nstream\n{content}\nendstream")


def test_named_property_list_loses_its_replacement_text():
    # Both pages name the same property list; only page 0 is redacted.
    content = ("/Span /P1 BDC BT /F1 24 Tf 72 700 Td (SECRET) Tj ET EMC "
               "BT /F1 24 Tf 72 600 Td (KEEP) Tj ET")
    resources = ("/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> "
                 "/Properties << /P1 20 0 R >> >>")
    pdf = build_pdf([f"{resources} /Contents 50 0 R", f"{resources} /Contents 50 0 R"],
                    extra_objects=[(100, HELVETICA),
                                   (20, "<< /ActualText (ALTWORD) /MCID 0 >>"),
                                   content_object(50, content)])
    doc = Document(pdf)
    out = doc.redact_pages_bytes({0: [[0, 60, 612, 110]]})
    update = out[len(pdf):]
    assert b"ALTWORD" not in update and b"/P1 BDC" not in update
    assert b"/Span <<  /MCID 0 >> BDC" in update
    # The list page 1 still uses is not edited.
    assert b"\n20 0 obj" not in update
    new = Document(out)
    assert new.get_text_plain(0).split() == ["KEEP"]
    assert new.get_text_plain(1).split() == ["SECRET", "KEEP"]


def painted(document):
    """(x, y) of every pixel of page 0 that is not white, at 72 dpi."""
    result = document.render_page(0)
    samples, stride = result["samples"], result["stride"]
    return {(x, y) for y in range(result["height"]) for x in range(result["width"])
            if samples[y * stride + x * 4:y * stride + x * 4 + 3] != b"\xff\xff\xff"}


# "SECRET" in Helvetica 60 from x 20: S 20-60, E 60-100, C 100-143 and so on.
@pytest.mark.parametrize("mode, rect, kept_from", [
    (4, [0, 0, 400, 200], None),
    (5, [0, 0, 400, 200], None),
    (6, [0, 0, 400, 200], None),
    (7, [0, 0, 400, 200], None),
    (7, [0, 0, 95, 200], 100),   # S and E removed, CRET keep their clip
    (5, [0, 0, 95, 200], 100),
])
def test_clipping_text_never_widens_what_is_painted(mode, rect, kept_from):
    # The glyphs clip a red fill of the whole page to their outlines.
    content = f"BT /F1 60 Tf {mode} Tr 20 80 Td (SECRET) Tj ET 1 0 0 rg 0 0 400 200 re f"
    pdf = build_pdf(["/MediaBox [0 0 400 200] /Resources << /Font << /F1 100 0 R >> >> "
                     "/Contents 4 0 R"],
                    extra_objects=[(100, HELVETICA), content_object(4, content)])
    before = painted(Document(pdf))
    assert before and all(20 <= x < 380 for x, _ in before)
    after = painted(Document(Document(pdf).redact_pages_bytes({0: [rect]})))
    assert after <= before
    if kept_from is None:
        assert not after
    else:
        assert after and all(x >= kept_from for x, _ in after)


SECRET_SHOWN = "BT /F1 24 Tf 72 700 Td (SECRET) Tj ET"
KEEP_SHOWN = "BT /F1 24 Tf 72 300 Td (KEEP) Tj ET"


# A sequence whose EMC never comes ends where its stream ends, for every reader.
@pytest.mark.parametrize("content, form_content, lists", [
    (f"/Span <</ActualText (ALTSECRET)>> BDC {SECRET_SHOWN} {KEEP_SHOWN}", None, ""),
    (f"/Span <</ActualText (ALTSECRET)>> BDC /P BMC {SECRET_SHOWN} EMC {KEEP_SHOWN}", None, ""),
    (f"/Span /P1 BDC {SECRET_SHOWN} {KEEP_SHOWN}", None, "/Properties << /P1 20 0 R >>"),
    (f"/Fm Do {KEEP_SHOWN}", f"/Span <</ActualText (ALTSECRET)>> BDC {SECRET_SHOWN}", ""),
], ids=["the page ends first", "only the inner sequence closed", "a named list",
        "the form ends first"])
def test_replacement_text_of_a_sequence_without_emc_goes(tmp_path, content, form_content,
                                                         lists):
    objects = [(100, HELVETICA), content_object(50, content)]
    if lists:
        objects.append((20, "<< /ActualText (ALTSECRET) /MCID 0 >>"))
    xobjects = ""
    if form_content is not None:
        data = form_content.encode("latin-1")
        objects.append((60, f"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources "
                            f"<< /Font << /F1 100 0 R >> >> /Length {len(data)} >>\nstream\n"
                            f"{form_content}\nendstream"))
        xobjects = "/XObject << /Fm 60 0 R >>"
    pdf = build_pdf([f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> {lists} "
                     f"{xobjects} >> /Contents 50 0 R"], extra_objects=objects)
    if not lists:
        # Our extraction gives what the glyphs do not show of the text where the stream ends
        # (it reads no named list's).
        assert "ALT" in Document(pdf).get_text_plain(0)
    rect = [0, 60, 612, 110]
    out = Document(pdf).redact_pages_bytes({0: [rect]})
    assert b"ALTSECRET" not in out
    check_every_revision(tmp_path, pdf, out, rect, ["SECRET", "ALT"], {"KEEP": 1})
