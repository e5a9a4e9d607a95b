"""Content of odd shapes (white space, inline images by filter and length, streams split in a
/Contents array) read by extraction and redaction as PyMuPDF and pdftotext read it: for each
redaction, the output and every earlier revision of it (the file cut after each %%EOF) shows
no word that lay inside the rectangle and, in the last revision, every word outside it."""
import zlib

import pytest

from conftest import HELVETICA, build_pdf
from korvane_core import Document
from test_redaction_places import reader_pages, revision_prefixes

# Display coordinates of the 612 x 792 page: the band from y 292 to 492 from the top holds the
# words set at y 400 in user space; KEEPTOP (y 700) and KEEPLOW (y 200) lie outside it.
RECT = [0, 292, 612, 492]
TINY = [1, 1, 2, 2]  # removes nothing


def text(word, y):
    return f"BT /F1 12 Tf 72 {y} Td ({word}) Tj ET"


TOP, LOW = text("KEEPTOP", 700), text("KEEPLOW", 200)


def page_pdf(*streams):
    """One page drawing the streams (bytes or str) of a /Contents array, in order."""
    objects = [(100, HELVETICA)]
    refs = []
    for k, data in enumerate(streams):
        data = data.encode("latin-1") if isinstance(data, str) else data
        objects.append((10 + k, f"<< /Length {len(data)} >>\nstream\n".encode("latin-1") + data +
                        b"\nendstream"))
        refs.append(f"{10 + k} 0 R")
    objects = [(n, b.decode("latin-1") if isinstance(b, bytes) else b) for n, b in objects]
    return build_pdf([f"/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >> "
                      f"/Contents [{' '.join(refs)}]"], extra_objects=objects)


def nul(s):
    return s.replace("@", "\0")


GRAY = "/W 1 /H 1 /BPC 8 /CS /G"
FLATE = zlib.compress(b"\x80").decode("latin-1")

# White space: NUL where white space may stand, as every reader takes it.
WHITE_SPACE = {
    "NUL before Tj": nul("BT /F1 12 Tf 72 400 Td (SECRET)@Tj ET"),
    "NUL before ET": nul("BT /F1 12 Tf 72 400 Td (SECRET) Tj@ET"),
    "NUL in Tf": nul("BT /F1@12 Tf 72 400 Td (SECRET) Tj ET"),
    "NUL in Td": nul("BT /F1 12 Tf 72@400@Td (SECRET) Tj ET"),
    "NUL before TJ": nul("BT /F1 12 Tf 72 400 Td [(SEC) -10 (RET)]@TJ ET"),
    "NUL everywhere": nul("BT@/F1@12@Tf@72@400@Td@(SECRET)@Tj@ET"),
}

# Inline images by filter and length, drawn between the words: the words after an image are
# read as everyone reads them whatever its data holds.
IMAGES = {
    "unfiltered": f"BI {GRAY} ID A EI",
    "unfiltered, EI right after the data": f"BI {GRAY} ID AEI",
    "unfiltered, NUL after EI": nul(f"BI {GRAY} ID A EI@"),
    "unfiltered, EI and a string in the data": "BI /W 8 /H 1 /BPC 8 /CS /G ID  EI(x)Tj EI",
    "unfiltered, rows rounded up": "BI /W 10 /H 2 /BPC 1 /IM true ID  EIa EI",
    "ASCIIHex": f"BI {GRAY} /F /AHx ID 41>EI",
    "ASCII85": f"BI {GRAY} /F /A85 ID 5l~>EI",
    "Flate": f"BI {GRAY} /F /Fl ID {FLATE}EI",
    "RunLength": f"BI /W 2 /H 1 /BPC 8 /CS /G /F /RL ID \x01EI\x80EI",
}


def image_case(image):
    return " ".join(["q", TOP, image, "Q", text("SECRET", 400), LOW])


# (streams of the page, the words readers show before any redaction)
CASES = {}
for _name, _content in WHITE_SPACE.items():
    CASES["white space: " + _name] = ([" ".join([TOP, _content, LOW])],
                                      ["KEEPTOP", "SECRET", "KEEPLOW"])
for _name, _image in IMAGES.items():
    CASES["inline image: " + _name] = ([image_case(_image)], ["KEEPTOP", "SECRET", "KEEPLOW"])
# Without a Q after it, the token written after EI would once run on into it ("EIBT").
CASES["inline image: BT right after EI"] = ([" ".join([TOP, f"BI {GRAY} ID A EI", text("SECRET", 400),
                                                       LOW])], ["KEEPTOP", "SECRET", "KEEPLOW"])
CASES.update({
    # A comment at the end of a stream runs on into the next stream's first line.
    "split: comment runs on": ([TOP + " % note", text("HIDDEN", 600) + "\n" + text("SECRET", 400) +
                                "\n" + LOW], ["KEEPTOP", "SECRET", "KEEPLOW"]),
    "split: string cut": ([TOP + " BT /F1 12 Tf 72 400 Td (SEC", "RET) Tj ET " + LOW],
                          ["KEEPTOP", "SEC", "KEEPLOW"]),
    "split: array cut": ([TOP + " BT /F1 12 Tf 72 400 Td [(SEC)", "(RET)] TJ ET " + LOW],
                         ["KEEPTOP", "SECRET", "KEEPLOW"]),
    "split: inline image cut": ([TOP + f" q BI {GRAY} ID A", " EI Q " + text("SECRET", 400) + " " +
                                 LOW], ["KEEPTOP", "SECRET", "KEEPLOW"]),
})


def write(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    return path


@pytest.mark.parametrize("name", sorted(CASES))
def test_every_reader_reads_the_shape_alike(tmp_path, name):
    streams, words = CASES[name]
    pages = reader_pages(write(tmp_path, "before.pdf", page_pdf(*streams)))
    for reader, texts in pages.items():
        for word in words:
            assert word in texts[0], (reader, word)
        assert "HIDDEN" not in texts[0], reader


@pytest.mark.parametrize("name", sorted(CASES))
def test_redaction_removes_inside_and_keeps_outside(tmp_path, name):
    streams, words = CASES[name]
    out = Document(page_pdf(*streams)).redact_pages_bytes({0: [RECT]})
    prefixes = revision_prefixes(out)
    assert prefixes[-1] == out
    secret = [w for w in words if w.startswith("SEC")][0]
    for i, prefix in enumerate(prefixes):
        for reader, texts in reader_pages(write(tmp_path, f"rev{i}.pdf", prefix)).items():
            where = f"{reader}, revision {i}"
            assert secret not in texts[0] and "HIDDEN" not in texts[0], where
            if i == len(prefixes) - 1:
                assert "KEEPTOP" in texts[0] and "KEEPLOW" in texts[0], where


@pytest.mark.parametrize("name", sorted(CASES))
def test_a_rectangle_that_removes_nothing_keeps_every_word(tmp_path, name):
    """The rewritten content separates every token it writes: "EI" never runs into BT."""
    streams, words = CASES[name]
    out = Document(page_pdf(*streams)).redact_pages_bytes({0: [TINY]})
    for reader, texts in reader_pages(write(tmp_path, "out.pdf", out)).items():
        for word in words:
            assert word in texts[0], (reader, word)
        assert "HIDDEN" not in texts[0], reader


def hex_page(content):
    data = f"<< /Length {len(content)} /Filter /ASCIIHexDecode >>\nstream\n{content}\nendstream"
    return build_pdf(["/MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R >> >> "
                      "/Contents 10 0 R"], extra_objects=[(100, HELVETICA), (10, data)])


def hex_of(content):
    return "".join(f"{b:02X}" for b in content.encode("latin-1"))


@pytest.mark.parametrize("bad", ["x", "\v", "\x1b"])
def test_hex_content_with_a_bad_byte_shows_what_the_renderer_draws(tmp_path, bad):
    """ASCIIHex content holding a byte that is neither a digit nor white space: the renderer
    draws what the bytes before it hold and nothing after it, and so do extraction and
    redaction, without making up text from the digits after it."""
    first = TOP + " " + text("SECRET", 400)
    pdf = hex_page(hex_of(first) + bad + hex_of(" " + LOW) + ">")
    path = write(tmp_path, "before.pdf", pdf)
    for reader, texts in reader_pages(path).items():
        if reader == "pdftotext" and bad == "\v":
            continue  # poppler passes over VT, which stops the renderer
        assert "KEEPTOP" in texts[0] and "SECRET" in texts[0], reader
        assert "KEEPLOW" not in texts[0], reader
    doc = Document(pdf)
    out = doc.redact_pages_bytes({0: [RECT]})
    for reader, texts in reader_pages(write(tmp_path, "out.pdf", out)).items():
        assert "KEEPTOP" in texts[0] and "SECRET" not in texts[0], reader
        assert "KEEPLOW" not in texts[0], reader


def test_hex_content_with_a_bad_first_byte_draws_nothing(tmp_path):
    pdf = hex_page("x" + hex_of(TOP) + ">")
    doc = Document(pdf)
    assert doc.get_text_plain(0).strip() == ""
    assert set(doc.render_page(0)["samples"]) == {255}
    with pytest.raises(RuntimeError, match="does not decode"):
        doc.redact_pages_bytes({0: [RECT]})
