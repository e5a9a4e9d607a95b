"""Shared fixtures of the Python tests: small PDFs built in memory, the corpus, the module."""
import os
import pathlib

import pytest

import korvane_core

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[3]


def build_pdf(pages, trailer_extra="", extra_objects=()):
    """A classic-xref PDF whose pages carry the given dictionary entries (one string a page).

    Objects: 1 catalog, 2 page tree, 3.. pages, then extra_objects as (number, body) pairs.
    """
    objects = {1: "<< /Type /Catalog /Pages 2 0 R >>"}
    kids = " ".join(f"{3 + i} 0 R" for i in range(len(pages)))
    objects[2] = f"<< /Type /Pages /Kids [{kids}] /Count {len(pages)} >>"
    for i, entries in enumerate(pages):
        objects[3 + i] = f"<< /Type /Page /Parent 2 0 R {entries} >>"
    for num, body in extra_objects:
        objects[num] = body
    return objects_pdf(objects, trailer_extra)


def objects_pdf(objects, trailer_extra=""):
    """A classic-xref PDF of the objects (number to body text), object 1 its catalog."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += f"{num} 0 obj\n{objects[num]}\nendobj\n".encode("latin-1")
    size = max(objects) + 1
    xref = len(out)
    out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
    for num in range(1, size):
        if num in offsets:
            out += f"{offsets[num]:010d} 00000 n \n".encode()
        else:
            out += b"0000000000 65535 f \n"
    out += f"trailer\n<< /Size {size} /Root 1 0 R {trailer_extra} >>\n".encode()
    out += f"startxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def corpus_dir():
    """The corpus root: $KORVANE_CORPUS_DIR, else ../shared/corpus beside the source tree."""
    configured = os.environ.get("KORVANE_CORPUS_DIR")
    return pathlib.Path(configured) if configured else SOURCE_DIR.parent / "shared" / "corpus"


@pytest.fixture
def real_corpus():
    """(path, page count or None where readers disagree, encrypted) of every listed file."""
    table = corpus_dir() / "real" / "pages.tsv"
    if not table.is_file():
        pytest.fail(f"corpus table missing: {table} (set KORVANE_CORPUS_DIR)")
    rows = [line.split("\t") for line in table.read_text().splitlines()[1:] if line]
    return [(table.parent / name, None if pages == "?" else int(pages), encrypted == "yes")
            for name, pages, encrypted in rows]


@pytest.fixture
def three_pages():
    return build_pdf(["/MediaBox [0 0 612 792]"] * 3)


@pytest.fixture
def module():
    return korvane_core


HELVETICA = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def text_pdf(page_contents, fonts=(("F1", HELVETICA),), page_extra="/MediaBox [0 0 612 792]",
             extra_objects=()):
    """One page per content stream (bytes or str), every page with the same fonts.

    fonts: (resource name, font dictionary) pairs; the dictionaries become objects from 100.
    extra_objects: further (number, body) pairs, numbered from 200 (a ToUnicode stream).
    """
    objects = list(extra_objects)
    font_refs = []
    for k, (name, body) in enumerate(fonts):
        objects.append((100 + k, body))
        font_refs.append(f"/{name} {100 + k} 0 R")
    pages = []
    for i, content in enumerate(page_contents):
        data = content.encode("latin-1") if isinstance(content, str) else content
        num = 300 + i
        objects.append((num, f"<< /Length {len(data)} >>\nstream\n{data.decode('latin-1')}\nendstream"))
        pages.append(f"{page_extra} /Resources << /Font << {' '.join(font_refs)} >> >> "
                     f"/Contents {num} 0 R")
    return build_pdf(pages, extra_objects=objects)


def show(*lines, x=72, y=720, size=12, font="F1"):
    """A content stream showing each line of text one below the other."""
    ops = [f"BT /{font} {size} Tf {x} {y} Td"]
    for k, line in enumerate(lines):
        if k:
            ops.append(f"0 {-size * 1.5} Td")
        ops.append(f"({line}) Tj")
    ops.append("ET")
    return "\n".join(ops)


def tounicode_stream(mapping):
    """A ToUnicode CMap object body mapping one-byte codes to UTF-16BE hex strings."""
    entries = "\n".join(f"<{code:02X}> <{utf16}>" for code, utf16 in mapping.items())
    cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "1 begincodespacerange <00> <FF> endcodespacerange\n"
            f"{len(mapping)} beginbfchar\n{entries}\nendbfchar\n"
            "endcmap CMapName currentdict /CMap defineresource pop end end")
    return f"<< /Length {len(cmap)} >>\nstream\n{cmap}\nendstream"
