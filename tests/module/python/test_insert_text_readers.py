"""Text insertion as every reader shows it: our own extraction, PyMuPDF and pdftotext each read
the inserted words inside their box on the page as it is shown, turned pages included, and the
page's old text, also where the old content's objects are damaged. Each test reads all its
outputs with one start of PyMuPDF, which costs seconds on a busy machine."""
import html
import json
import re
import subprocess
import unicodedata
import zlib

from conftest import HELVETICA, objects_pdf, show
from korvane_core import Document
from test_insert_text import ink_in, insert, qpdf_check, sans, task, text_inside  # noqa: F401
from test_redaction import require_tool, run_pymupdf

PYMUPDF_WORDS = """
import json, sys, fitz
files = []
for path in sys.argv[1:]:
    # Words are placed on the page unturned: the rotation matrix shows them as displayed.
    files.append([[[w[4], list(fitz.Rect(w[:4]) * page.rotation_matrix)]
                   for w in page.get_text("words")] for page in fitz.open(path)])
print(json.dumps(files))
"""


def pdftotext_words(path):
    """Each page's words with their boxes on the page as shown, as pdftotext reads them
    (-cropbox puts the origin at the shown page's corner rather than the media box's)."""
    run = subprocess.run([require_tool("pdftotext"), "-q", "-cropbox", "-bbox", str(path), "-"],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    word = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" '
                      r'yMax="([-\d.]+)">(.*?)</word>')
    return [[[html.unescape(m[5]), [float(v) for v in m.groups()[:4]]]
             for m in word.finditer(page)] for page in run.stdout.split("<page ")[1:]]


def plain(text):
    """Words joined by one space, ligatures such as fi spelt out."""
    return " ".join(unicodedata.normalize("NFKC", text).split())


def assert_every_reader(texts, expected, case):
    wrong = {reader: text for reader, text in texts.items() if text != expected}
    assert not wrong, (case, expected, wrong)


class Readings:
    """Every output of a test as each reader reads it: our Document, and the words with
    their boxes on the page as shown, per page, of PyMuPDF and pdftotext."""

    def __init__(self, outputs, tmp_path):
        paths = []
        for k, data in enumerate(outputs):
            paths.append(tmp_path / f"output{k}.pdf")
            paths[-1].write_bytes(data)
        self.ours = [Document(data) for data in outputs]
        self.words = {"PyMuPDF": json.loads(run_pymupdf(PYMUPDF_WORDS, *paths)),
                      "pdftotext": [pdftotext_words(path) for path in paths]}

    def inside(self, k, rect, size=12):
        """The text each reader finds inside rect on page 0 of output k, with room for the
        ascent above the box's top and the descent below its last baseline."""
        x0, y0, x1, y1 = rect
        slack = 0.35 * size
        texts = {"ours": plain(text_inside(self.ours[k], 0, rect, size))}
        for reader, files in self.words.items():
            texts[reader] = plain(" ".join(
                w for w, (a, b, c, d) in files[k][0]
                if a >= x0 - 1 and c <= x1 + 1 and b >= y0 - slack and d <= y1 + slack))
        return texts

    def page(self, k):
        """Every word each reader finds on page 0 of output k."""
        texts = {"ours": plain(self.ours[k].get_text_plain(0))}
        for reader, files in self.words.items():
            texts[reader] = plain(" ".join(w for w, _ in files[k][0]))
        return texts


def catalog(page_entries, pages_entries="", extra=None):
    """Catalog 1, page tree 2 (with pages_entries), one page 3 (with page_entries), then the
    extra objects."""
    objects = {1: "<< /Type /Catalog /Pages 2 0 R >>",
               2: f"<< /Type /Pages /Kids [3 0 R] /Count 1 {pages_entries} >>",
               3: f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] {page_entries} >>"}
    objects.update(extra or {})
    return objects


# The page's own /Rotate, or its page tree node's; a crop box moves the shown page.
TURNED_PAGES = [
    ("/Rotate 0", ""), ("/Rotate 90", ""), ("/Rotate 180", ""), ("/Rotate 270", ""),
    ("", "/Rotate 90"), ("", "/Rotate 180"), ("/CropBox [10 20 600 780]", "/Rotate 270"),
    ("/Rotate 270 /CropBox [10 10 600 780]", ""), ("/CropBox [50 60 550 760]", ""),
    ("/Rotate -90", ""), ("/Rotate 450", ""),
]


def test_text_reads_upright_in_its_box_on_turned_pages(sans, tmp_path):
    rect, lines_rect = [100, 150, 400, 180], [100, 300, 190, 400]
    words = "one two three four five six"
    outputs = [insert(objects_pdf(catalog(page, pages)),
                      {"0": [task("Turned words", rect), task(words, lines_rect, multiline=True)]},
                      sans)
               for page, pages in TURNED_PAGES]
    readings = Readings(outputs, tmp_path)
    for k, case in enumerate(TURNED_PAGES):
        # Each reader reads the words one after the other, inside their boxes as shown.
        assert_every_reader(readings.inside(k, rect), "Turned words", case)
        assert_every_reader(readings.inside(k, lines_rect), words, case)
        # Lines follow each other down the shown page.
        doc = readings.ours[k]
        lines = [plain(line) for line in doc.get_text_plain(0).splitlines() if line.strip()]
        assert lines[0] == "Turned words" and " ".join(lines[1:]) == words, case
        assert len(lines) > 2, case
        # The ink starts in the box, not before it.
        image = doc.render_page(0, 1.0)
        assert ink_in(image, [100, 150, 190, 182]), case
        assert not ink_in(image, [80, 140, 99, 190]), case
        assert not ink_in(image, [0, 0, image["width"], 140]), case


OLD = show("old words")
PACKED = zlib.compress(OLD.encode()).decode("latin-1")

# Content streams whose data no "endstream" closes: readers that end the data at the next
# "endstream" of the file ran it on into the update, over the new text.
UNCLOSED_STREAMS = {
    "exact length, then endobj": f"<< /Length {len(OLD)} >>\nstream\n{OLD}\n",
    "compressed": f"<< /Length {len(PACKED)} /Filter /FlateDecode >>\nstream\n{PACKED}",
    "no length": f"<< >>\nstream\n{OLD}\n",
}


def test_old_content_without_endstream_keeps_every_text(sans, tmp_path):
    rect = [72, 300, 400, 330]
    outputs = []
    for body in UNCLOSED_STREAMS.values():
        source = objects_pdf(catalog("/Resources << /Font << /F1 100 0 R >> >> /Contents 300 0 R",
                                     extra={100: HELVETICA, 300: body}))
        outputs.append(insert(source, {"0": [task("new words", rect)]}, sans))
    readings = Readings(outputs, tmp_path)
    for k, (case, body) in enumerate(UNCLOSED_STREAMS.items()):
        assert_every_reader(readings.page(k), "old words new words", case)
        assert_every_reader(readings.inside(k, rect), "new words", case)
        # Written anew, closed, with the length of its data: no junk content.
        data = body[body.index("stream\n") + 7:] + "\n"
        lengths = re.findall(rb"\b300 0 obj\s*<<[^>]*/Length (\d+)", outputs[k])
        assert lengths and all(int(n) <= len(data) for n in lengths), (case, lengths)
        code, report = qpdf_check(outputs[k], tmp_path)
        assert code == 0 and "WARNING" not in report, (case, report)


def with_xref_line(pdf, num, line):
    """pdf with the classic cross-reference entry of object num replaced by line."""
    start = pdf.index(b"\n", pdf.rindex(b"xref\n0 ") + 5) + 1
    at = start + 20 * num
    return pdf[:at] + line + pdf[at + 20:]


STREAM = f"<< /Length {len(OLD)} >>\nstream\n{OLD}\nendstream"


def page_drawing(contents, extra):
    return objects_pdf(catalog(f"/Resources << /Font << /F1 100 0 R >> >> /Contents {contents}",
                               extra={100: HELVETICA, 300: STREAM, **extra}))


# Object 400 draws nothing in any reader: there is none; its entry is free (though its bytes
# remain); or its entry points into the header comment and no "400 0 obj" is anywhere.
NO_OBJECT = {
    "missing": lambda contents: page_drawing(contents, {}),
    "free": lambda contents: with_xref_line(
        page_drawing(contents, {400: STREAM.replace("old", "gone")}), 400,
        b"0000000000 00001 f \n"),
    "header does not read": lambda contents: with_xref_line(
        page_drawing(contents, {401: "null"}), 400, b"0000000010 00000 n \n"),
}
CONTENTS = {"[300 0 R 400 0 R]": "old words ", "[400 0 R 300 0 R]": "old words ",
            "400 0 R": "", "[400 0 R]": ""}


def test_contents_entries_naming_no_object_are_left_out(sans, tmp_path):
    cases = [(shape, contents) for shape in NO_OBJECT for contents in CONTENTS]
    rect = [72, 300, 400, 330]
    outputs = [insert(NO_OBJECT[shape](contents), {"0": [task("new words", rect)]}, sans)
               for shape, contents in cases]
    readings = Readings(outputs, tmp_path)
    for k, (shape, contents) in enumerate(cases):
        assert_every_reader(readings.page(k), CONTENTS[contents] + "new words", (shape, contents))
        code, report = qpdf_check(outputs[k], tmp_path)
        assert code == 0 and "WARNING" not in report, (shape, contents, report)
        entry = re.search(rb"/Contents\s*(\[[^\]]*\]|\d+ \d+ R)", outputs[k])[0]
        assert b"null" not in entry and b"400 0 R" not in entry, (shape, contents)
