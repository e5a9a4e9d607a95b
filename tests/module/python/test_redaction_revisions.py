"""Redaction of files with several revisions: nothing removed stays readable in the output's
bytes or in any revision cut from it (after each %%EOF), as PyMuPDF and pdftotext read them."""
import subprocess

import pytest

from conftest import HELVETICA
from korvane_core import Document
from revision_files import RevisionFile, revision_cuts
from test_redaction import FULL_PAGE, pymupdf_page_texts, qpdf_reachable, require_tool


def text(word, y=700):
    return f"BT /F1 12 Tf 72 {y} Td ({word}) Tj ET"


def page(contents, resources="<< /Font << /F1 10 0 R >> >>"):
    return (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources {resources} "
            f"/Contents {contents} >>")


def tree(kids):
    return f"<< /Type /Pages /Kids [{' '.join(f'{k} 0 R' for k in kids)}] /Count {len(kids)} >>"


def common(f, kids=(3, 4), node=None):
    """Catalog 1, page tree 2 (node, else a tree of kids), font 10, and page 4 (never
    redacted) drawing KEEPME."""
    f.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    f.obj(2, node or tree(kids))
    f.obj(10, HELVETICA)
    f.obj(4, page("50 0 R"))
    f.stream(50, text("KEEPME"))


def first(f, page3="30 0 R"):
    """The first revision: page 3 draws OLDSECRET through content 30."""
    common(f)
    f.obj(3, page(page3))
    f.stream(30, text("OLDSECRET"))


def chained():
    f = RevisionFile()
    first(f)
    f.table()
    f.obj(3, page("31 0 R"))
    f.stream(31, text("NEWSECRET"))
    f.table()
    return f.bytes()


def saved_whole():
    f = RevisionFile()
    first(f)
    f.table()
    common(f)
    f.obj(3, page("31 0 R"))
    f.stream(31, text("NEWSECRET"))
    f.table(chained=False)
    return f.bytes()


def renumbered(whole):
    f = RevisionFile()
    first(f)
    f.table()
    if whole:
        common(f, kids=(5, 4))
    else:
        f.obj(2, tree((5, 4)))
    f.obj(5, page("31 0 R"))
    f.stream(31, text("NEWSECRET"))
    f.table(chained=not whole)
    return f.bytes()


def reused(kind):
    f = RevisionFile()
    first(f)
    f.table()
    f.obj(3, page("31 0 R"))
    f.stream(31, text("NEWSECRET"))
    if kind == "dictionary":
        f.obj(30, "<< /Reused true >>")
        f.table()
    elif kind == "freed":
        f.free(30, 1)
        f.table()
        f.obj(30, "<< /Reused true >>", gen=1)
        f.table()
    elif kind == "object stream":
        f.objstm(30, [(60, "(sixty)")])
        f.xref_stream(61)
    else:
        f.xref_stream(30)
    return f.bytes()


def packed_twice():
    f = RevisionFile()
    common(f)
    f.objstm(40, [(3, page("30 0 R"))])
    f.stream(30, text("OLDSECRET"))
    f.xref_stream(41)
    f.objstm(40, [(3, page("31 0 R"))])
    f.stream(31, text("NEWSECRET"))
    f.xref_stream(42)
    return f.bytes()


def content_drawn_as_form():
    """Content 20 of the first revision's page is also a form of its resources, which draws
    form 21."""
    f = RevisionFile()
    common(f)
    f.obj(3, page("20 0 R", "<< /XObject << /X 20 0 R >> >>"))
    form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]"
    f.stream(20, "/X Do /Y Do", f"{form} /Resources << /XObject << /Y 21 0 R >> >>")
    f.stream(21, text("OLDSECRET"), f"{form} /Resources << /Font << /F1 10 0 R >> >>")
    f.table()
    f.obj(3, page("31 0 R"))
    f.stream(31, text("NEWSECRET"))
    f.table()
    return f.bytes()


def length_redefined():
    """Content 30's /Length is object 60, which the second revision redefines: its data, with
    "endstream" inside, is read whole only by the first revision's reader."""
    f = RevisionFile()
    common(f)
    f.obj(3, page("30 0 R"))
    data = text("OLD endstream OLDSECRET")
    f.stream(30, data, length="60 0 R")
    f.obj(60, str(len(data)))
    f.table()
    f.obj(3, page("31 0 R"))
    f.stream(31, text("NEWSECRET"))
    f.obj(60, "<< /Reused true >>")
    f.table()
    return f.bytes()


def renumbered_under(node, first=(), update=(), page3=page("30 0 R"), streams=()):
    """Page 3 drawing OLDSECRET, under node 2 (its text) with the first objects and streams;
    then an update writing its objects and page 5, drawing NEWSECRET."""
    f = RevisionFile()
    common(f, node=node)
    for num, data in streams:
        f.stream(num, data)
    f.obj(3, page3)
    f.stream(30, text("OLDSECRET"))
    for num, body in first:
        f.obj(num, body)
    f.table()
    f.obj(5, page("31 0 R"))
    f.stream(31, text("NEWSECRET"))
    for num, body in update:
        f.obj(num, body)
    f.table()
    return f.bytes()


IN_PLACE = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 10 "
            "0 R >> >> /Contents 51 0 R >>")


def kids_in_an_array_object():
    """The node's /Kids is an array object; the update changes the array, not the node."""
    return renumbered_under("<< /Type /Pages /Kids 6 0 R /Count 2 >>", [(6, "[3 0 R 4 0 R]")],
                            [(6, "[5 0 R 4 0 R]")])


def page_written_inside_kids():
    """A page written inside /Kids comes first in both revisions; the page after it is
    renumbered."""
    return renumbered_under(f"<< /Type /Pages /Kids [{IN_PLACE} 3 0 R 4 0 R] /Count 3 >>",
                            update=[(2, f"<< /Type /Pages /Kids [{IN_PLACE} 5 0 R 4 0 R] "
                                        "/Count 3 >>")],
                            streams=[(51, text("INPLACE"))])


def untyped_page_with_kids_null():
    """The first revision's page has no /Type and a /Kids that is no array: a page."""
    return renumbered_under(tree((3, 4)), update=[(2, tree((5, 4)))],
                            page3=page("30 0 R").replace("/Type /Page ", "/Kids null "))


# A shape is its builder, or (builder, page redacted, page that keeps KEEPME) for a tree that
# pdftotext does not read (it shows no page of it), whose kept page only we and PyMuPDF check.
SHAPES = {
    "update chained by /Prev": chained,
    "saved whole again without /Prev": saved_whole,
    "page renumbered in an update": lambda: renumbered(False),
    "page renumbered in a whole save": lambda: renumbered(True),
    "content number reused for a dictionary": lambda: reused("dictionary"),
    "content freed, then reused with generation 1": lambda: reused("freed"),
    "content number reused for an object stream": lambda: reused("object stream"),
    "content number reused for the cross-reference stream": lambda: reused("xref stream"),
    "page packed in object streams of one number twice": packed_twice,
    "indirect length redefined": length_redefined,
    "content stream drawn as a form too": content_drawn_as_form,
    "/Kids an array object that the update changes": kids_in_an_array_object,
    "a page written inside /Kids before the renumbered one": (page_written_inside_kids, 1, 2),
    "an untyped page whose /Kids is no array": (untyped_page_with_kids_null, 0, 1),
}


def pdftotext_pages(path):
    pdftotext = require_tool("pdftotext")
    done = subprocess.run([pdftotext, "-q", str(path), "-"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout.split("\f")[:-1]


def check_every_revision(tmp_path, out, secret, kept_page=None):
    """No revision of the output shows secret on any page, by either peer, nor holds it in any
    object qpdf reads; kept_page keeps KEEPME in every revision."""
    assert secret.encode() not in out
    for k, cut in enumerate(revision_cuts(out)):
        path = tmp_path / f"revision{k}.pdf"
        path.write_bytes(cut)
        assert secret.encode() not in qpdf_reachable(path), ("qpdf", k)
        for peer, pages in (("pymupdf", pymupdf_page_texts(path)),
                            ("pdftotext", pdftotext_pages(path))):
            assert not any(secret in p for p in pages), (peer, k, pages)
            if kept_page is not None:
                assert "KEEPME" in pages[kept_page], (peer, k, pages)


@pytest.mark.parametrize("shape", sorted(SHAPES))
def test_no_revision_keeps_the_removed_page_text(tmp_path, shape):
    every_peer = callable(SHAPES[shape])
    build, redacted, kept = (SHAPES[shape], 0, 1) if every_peer else SHAPES[shape]
    doc = Document(build())
    assert "NEWSECRET" in doc.get_text_plain(redacted)
    out = doc.redact_pages_bytes({redacted: [FULL_PAGE]})
    check_every_revision(tmp_path, out, "SECRET", kept_page=kept if every_peer else None)
    assert "KEEPME" in Document(out).get_text_plain(kept)
    if not every_peer:
        path = tmp_path / "out.pdf"
        path.write_bytes(out)
        assert "KEEPME" in pymupdf_page_texts(path)[kept]


def marked(word):
    return f"/Span /P1 BDC {text(word)} EMC {text('KEEPME', 300)}"


LIST = "<< /ActualText (SECRET WORDS) >>"


def list_moved():
    """The list sits inline in the first revision's page and in an object of the second's."""
    f = RevisionFile()
    common(f)
    f.obj(3, page("30 0 R", f"<< /Font << /F1 10 0 R >> /Properties << /P1 {LIST} >> >>"))
    f.stream(30, marked("HIDDEN"))
    f.table()
    f.obj(3, page("30 0 R", "70 0 R"))
    f.obj(70, "<< /Font << /F1 10 0 R >> /Properties << /P1 71 0 R >> >>")
    f.obj(71, LIST)
    f.table()
    return f.bytes()


def list_after_comment():
    f = RevisionFile()
    common(f)
    f.obj(3, page("30 0 R", "<< /Font << /F1 10 0 R >> /Properties << /P1 71 0 R >> >>"))
    f.stream(30, marked("HIDDEN"))
    f.obj(71, "% the list\n" + LIST)
    f.table()
    f.obj(3, page("30 0 R", "<< /Font << /F1 10 0 R >> /Properties << /P1 71 0 R >> >>"))
    f.table()
    return f.bytes()


@pytest.mark.parametrize("build", [list_moved, list_after_comment])
def test_replacement_text_leaves_every_revision(tmp_path, build):
    doc = Document(build())
    out = doc.redact_pages_bytes({0: [[0, 80, 612, 106]]})
    assert b"SECRET WORDS" not in out
    check_every_revision(tmp_path, out, "HIDDEN")
    new = Document(out)
    assert new.get_text_plain(0).split() == ["KEEPME"]


def nested_forms(f, levels):
    """Page 3 draws forms 101, 102, ... each drawing the next; the innermost shows DEEPSECRET."""
    f.obj(3, page("30 0 R", "<< /Font << /F1 10 0 R >> /XObject << /L1 101 0 R >> >>"))
    f.stream(30, "/L1 Do")
    for level in range(1, levels + 1):
        draws = f"/L{level + 1} Do" if level < levels else text("DEEPSECRET")
        f.stream(100 + level, draws,
                 "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << "
                 f"/F1 10 0 R >> /XObject << /L{level + 1} {101 + level} 0 R >> >>")


@pytest.mark.parametrize("earlier", [False, True])
def test_forms_nested_past_the_bound_fail_the_page(tmp_path, earlier):
    """33 levels of forms, in the newest revision or in an earlier one that a later revision
    replaced: the call names the page and writes nothing; 32 levels are redacted."""
    for levels in (32, 33):
        f = RevisionFile()
        common(f)
        nested_forms(f, levels)
        f.table()
        if earlier:
            f.obj(3, page("31 0 R"))
            f.stream(31, text("NEWSECRET"))
            f.table()
        doc = Document(f.bytes())
        target = tmp_path / f"out{levels}.pdf"
        if levels == 33:
            with pytest.raises(RuntimeError, match="^cannot redact page 0: its forms nest deeper "
                                                   "than 32 levels$"):
                doc.redact_pages(str(target), {0: [FULL_PAGE]})
            assert not target.exists()
        else:
            check_every_revision(tmp_path, doc.redact_pages_bytes({0: [FULL_PAGE]}), "SECRET",
                                 kept_page=1)
