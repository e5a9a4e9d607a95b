#!/usr/bin/env python3
"""Inserts one text box on the first page of every PDF under a corpus and checks each output
with qpdf: no error or warning that the input did not have, and the same page count; with
PyMuPDF, pdfinfo and pdftotext: each opens the output with the page count it gives the input,
and every page of the output holds the characters that pdftotext reads on that page of the
input (the inserted box's text comes on top); and with our own extraction, PyMuPDF and
pdftotext: each reads the inserted words, in order, inside their box on the page as it is shown
(turned pages included; a page shown smaller than the box is left out of this check).

    tools/insert_corpus_check.py [--build BUILD_DIR] [--fonts DIR] [CORPUS_DIR]

CORPUS_DIR defaults to $KORVANE_CORPUS_DIR, else ../shared/corpus beside the source tree. Each
file runs in a child process of this interpreter (build/py311 or build/py312 to match it), so
that a crash is one file's result; PyMuPDF runs in the first python3 on PATH that has it.
Prints one line per file that is not plainly fine, then the counts and the faults by file.
Exit status 1 when some output has a new qpdf problem, lost pages or text, or crashed.
"""
import argparse
import collections
import html
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]
TEXT = "Inserted note: the quick brown fox jumps over the lazy dog."
RECT = [72, 72, 300, 200]
SIZE = 11
TASKS = json.dumps({"0": [{"text": TEXT, "rect": RECT, "color": [200, 0, 0], "size": SIZE,
                           "multiline": True}]})

# Prints WROTE, then our own reading of page 0 of the input and of the output: each span's
# text and box on the page as shown; and the shown page's size.
CHILD = r"""
import json, sys, korvane_core
source, target, tasks, fonts = sys.argv[1:5]

def spans(doc):
    return [[span["text"], span["bbox"]] for block in doc.get_dict(0)["blocks"]
            for line in block["lines"] for span in line["spans"]]

try:
    doc = korvane_core.Document(source)
    out = doc.insert_text_to_pages_json(tasks, fonts)
except Exception as error:
    print(f"REFUSED {type(error).__name__}: {error}")
    sys.exit(0)
open(target, "wb").write(out)
before = spans(doc)
doc = korvane_core.Document(out)
print("WROTE " + json.dumps({"before": before, "after": spans(doc),
                             "page": list(doc.page_rect(0))}))
"""


def qpdf(path):
    """(exit code, the set of problem lines with offsets and numbers blanked, page count)."""
    check = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    lines = (check.stdout + check.stderr).splitlines()
    problems = {re.sub(r"\d+", "#", line.replace(str(path), "FILE")) for line in lines
                if "WARNING" in line or "ERROR" in line or line.startswith("qpdf:")}
    pages = subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True, text=True)
    count = int(pages.stdout.strip()) if pages.returncode in (0, 3) and pages.stdout.strip() \
        else None
    return check.returncode, problems, count


PYMUPDF_PAGES = r"""
import sys, fitz
for path in sys.argv[1:]:
    try:
        print(fitz.open(path).page_count)
    except Exception:
        print(-1)
"""

# The page count, page 0's rotation and its words with their boxes on the page as shown, as
# one JSON line per path (null where PyMuPDF cannot open it).
PYMUPDF_READING = r"""
import json, sys, fitz
for path in sys.argv[1:]:
    try:
        doc = fitz.open(path)
        page = doc[0]
        words = [[w[4], list(fitz.Rect(w[:4]) * page.rotation_matrix)]
                 for w in page.get_text("words")]
        print(json.dumps({"pages": doc.page_count, "rotation": page.rotation, "words": words}))
    except Exception:
        print("null")
"""


def pymupdf_python():
    """The first python3 on PATH that imports PyMuPDF, or None."""
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        candidate = shutil.which("python3", path=folder)
        if candidate and subprocess.run([candidate, "-c", "import fitz"],
                                        capture_output=True).returncode == 0:
            return candidate
    return None


def pymupdf_pages(python, *paths):
    """PyMuPDF's page count of each path (None where it cannot open it)."""
    run = subprocess.run([python, "-c", PYMUPDF_PAGES, *map(str, paths)], capture_output=True,
                         text=True, timeout=600)
    counts = [int(line) for line in run.stdout.split()] if run.returncode == 0 else []
    counts += [-1] * (len(paths) - len(counts))
    return [None if count < 0 else count for count in counts]


def pymupdf_reading(python, path):
    """PyMuPDF's page count, page 0's rotation and words (see PYMUPDF_READING), or None."""
    run = subprocess.run([python, "-c", PYMUPDF_READING, str(path)], capture_output=True,
                         text=True, timeout=600)
    return json.loads(run.stdout) if run.returncode == 0 and run.stdout.strip() else None


def pdfinfo_pages(path):
    run = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, timeout=600)
    found = re.search(r"(?m)^Pages:\s*(\d+)", run.stdout)
    return int(found.group(1)) if run.returncode == 0 and found else None


def pdftotext_words(path):
    """pdftotext's words of page 0 with their boxes on the page as shown (-cropbox: from the
    shown page's corner, not the media box's), or None when it cannot read the file."""
    try:
        run = subprocess.run(["pdftotext", "-q", "-cropbox", "-bbox", "-f", "1", "-l", "1",
                              str(path), "-"], capture_output=True, text=True, timeout=600)
    except subprocess.TimeoutExpired:
        return None
    if run.returncode != 0:
        return None
    word = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" '
                      r'yMax="([-\d.]+)">(.*?)</word>')
    return [[html.unescape(m[5]), [float(v) for v in m.groups()[:4]]]
            for m in word.finditer(run.stdout)]


def words_in_box(pieces):
    """The words of the pieces (text and box on the shown page) whose boxes lie in the inserted
    box, allowing for the ascent above its top and the descent below its last baseline, with
    ligatures such as fi spelt out."""
    x0, y0, x1, y1 = RECT
    slack = 0.35 * SIZE
    return unicodedata.normalize("NFKC", " ".join(
        text for text, (a, b, c, d) in pieces
        if a >= x0 - 1 and c <= x1 + 1 and b >= y0 - slack and d <= y1 + slack)).split()


def meets_box(pieces):
    """Whether some piece's box meets the inserted box."""
    x0, y0, x1, y1 = RECT
    return any(a < x1 and c > x0 and b < y1 and d > y0 for _, (a, b, c, d) in pieces)


def in_order(wanted, found):
    """Whether the words of wanted appear in found in their order (old text may lie between)."""
    rest = iter(found)
    return all(word in rest for word in wanted)


def box_faults(before, after):
    """The readers that do not read the inserted text inside its box on the page as shown, as
    (kind, text) pairs; before and after map each reader to its pieces of page 0 of the input
    and of the output (None where it cannot read the file). Where a reader finds old text in
    or across its edge, the old and new lines may be read as one, their glyphs in the order of
    their places: every character of the text must then be read in the box, else every word,
    in order."""
    faults = []
    for reader, pieces in after.items():
        found = words_in_box(pieces or [])
        if meets_box(before[reader] or []):
            missing = collections.Counter(TEXT.replace(" ", "")) - \
                collections.Counter("".join(found))
            fine = not missing
        else:
            fine = in_order(TEXT.split(), found)
        if not fine:
            faults.append(("words not in their box",
                           f"{reader} reads in the box: {' '.join(found)[:80]!r}"))
    return faults


def pdftotext_pages(path):
    """pdftotext's text of each page, or None when it cannot read the file."""
    try:
        run = subprocess.run(["pdftotext", "-q", str(path), "-"], capture_output=True,
                             timeout=600)
    except subprocess.TimeoutExpired:
        return None
    if run.returncode != 0:
        return None
    text = run.stdout.decode("utf-8", "replace")
    return text.split("\f")[:-1]  # a form feed ends every page


def lost_characters(before, after):
    """The characters of before that after lacks, as one string. White space and format
    characters are left aside: pdftotext puts bidi embedding marks around a line as the other
    text of its page leads it to."""
    def count(text):
        return collections.Counter(ch for ch in text
                                   if not ch.isspace() and unicodedata.category(ch) != "Cf")
    missing = count(before) - count(after)
    return "".join(sorted(missing.elements()))


def reader_faults(source, target, in_reading, out_reading):
    """The PyMuPDF, pdfinfo and pdftotext faults of one output, as (kind, text) pairs;
    in_reading and out_reading are PyMuPDF's readings of the input and the output."""
    faults = []
    in_count = in_reading and in_reading["pages"]
    out_count = out_reading and out_reading["pages"]
    if in_count is not None and out_count != in_count:
        faults.append(("pymupdf pages changed", f"PyMuPDF pages {in_count} -> {out_count}"))
    info_in, info_out = pdfinfo_pages(source), pdfinfo_pages(target)
    if info_in is not None and info_out != info_in:
        faults.append(("pdfinfo pages changed", f"pdfinfo pages {info_in} -> {info_out}"))
    pages_in, pages_out = pdftotext_pages(source), pdftotext_pages(target)
    if pages_in is None:
        return faults  # nothing to compare with
    if pages_out is None or len(pages_out) != len(pages_in):
        count = None if pages_out is None else len(pages_out)
        faults.append(("pdftotext pages changed", f"pdftotext pages {len(pages_in)} -> {count}"))
        return faults
    for number, (before, after) in enumerate(zip(pages_in, pages_out)):
        lost = lost_characters(before, after)
        if lost:
            faults.append(("text lost", f"page {number}: pdftotext lost {len(lost)} characters "
                                        f"({lost[:40]!r})"))
    return faults


def corpus_arguments(description):
    """--build, --fonts and the corpus folder of a corpus check."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"))
    parser.add_argument("--fonts", default=str(SOURCE_DIR / "fonts"))
    parser.add_argument("corpus", nargs="?", default=os.environ.get(
        "KORVANE_CORPUS_DIR", str(SOURCE_DIR.parent / "shared" / "corpus")))
    return parser.parse_args()


def main():
    args = corpus_arguments(__doc__.splitlines()[0])
    files = sorted(pathlib.Path(args.corpus).rglob("*.pdf"))
    env = dict(os.environ)
    env["PYTHONPATH"] = str(pathlib.Path(args.build) / ("py%d%d" % sys.version_info[:2]))
    fitz_python = pymupdf_python()
    for tool, found in (("qpdf", shutil.which("qpdf")), ("pdftotext", shutil.which("pdftotext")),
                        ("pdfinfo", shutil.which("pdfinfo")), ("PyMuPDF", fitz_python)):
        if not found:
            print(f"{tool} is missing (qpdf, poppler-utils, python3-fitz)", file=sys.stderr)
            return 2
    counts = {"files": len(files), "written": 0, "refused": 0, "crashed": 0, "clean": 0,
              "new qpdf problems": 0, "page count changed": 0, "pymupdf pages changed": 0,
              "pdfinfo pages changed": 0, "pdftotext pages changed": 0, "text lost": 0,
              "boxes checked": 0, "turned pages checked": 0, "box beyond the shown page": 0,
              "words not in their box": 0}
    faults_by_file = {}
    with tempfile.TemporaryDirectory(prefix="korvane-insert-corpus-") as scratch:
        for path in files:
            target = pathlib.Path(scratch) / "out.pdf"
            run = subprocess.run([sys.executable, "-c", CHILD, str(path), str(target), TASKS,
                                  args.fonts], env=env, capture_output=True, text=True)
            name = path.relative_to(args.corpus)
            last = run.stdout.strip().splitlines()[-1] if run.stdout.strip() else ""
            if run.returncode != 0:
                counts["crashed"] += 1
                print(f"CRASHED {name}: exit {run.returncode} {run.stderr[-300:]}")
                continue
            if last.startswith("REFUSED"):
                counts["refused"] += 1
                print(f"{last.split(':')[0]} {name}: {last.split(':', 1)[1].strip()}")
                continue
            counts["written"] += 1
            ours = json.loads(last[len("WROTE "):])
            code_in, problems_in, pages_in = qpdf(path)
            code_out, problems_out, pages_out = qpdf(target)
            new = sorted(problems_out - problems_in)
            bad = False
            # qpdf exits 0 when clean, 3 with warnings only, 2 with errors.
            worse = {0: 0, 3: 1, 2: 2}
            if new or worse.get(code_out, 2) > worse.get(code_in, 2):
                counts["new qpdf problems"] += 1
                bad = True
                print(f"NEW QPDF PROBLEMS {name}: exit {code_in} -> {code_out}; "
                      + " | ".join(new[:3]))
            if pages_in != pages_out:
                counts["page count changed"] += 1
                bad = True
                print(f"PAGES {name}: {pages_in} -> {pages_out}")
            in_reading = pymupdf_reading(fitz_python, path)
            out_reading = pymupdf_reading(fitz_python, target)
            faults = reader_faults(path, target, in_reading, out_reading)
            if ours["page"][2] < RECT[2] or ours["page"][3] < RECT[3]:
                counts["box beyond the shown page"] += 1
            else:
                counts["boxes checked"] += 1
                if out_reading and out_reading["rotation"] % 360:
                    counts["turned pages checked"] += 1
                faults += box_faults(
                    {"ours": ours["before"], "PyMuPDF": in_reading and in_reading["words"],
                     "pdftotext": pdftotext_words(path)},
                    {"ours": ours["after"], "PyMuPDF": out_reading and out_reading["words"],
                     "pdftotext": pdftotext_words(target)})
            for kind in sorted({kind for kind, _ in faults}):
                counts[kind] += 1
            if faults:
                bad = True
                faults_by_file[str(name)] = [text for _, text in faults]
                print(f"READERS {name}: " + "; ".join(text for _, text in faults[:3]))
            if not bad:
                counts["clean"] += 1
            target.unlink(missing_ok=True)
    print(json.dumps(counts))
    if faults_by_file:
        print("Reader faults by file:")
        for name, texts in sorted(faults_by_file.items()):
            print(f"  {name}:")
            for text in texts:
                print(f"    {text}")
    return 1 if counts["crashed"] or counts["new qpdf problems"] or \
        counts["page count changed"] or faults_by_file else 0


if __name__ == "__main__":
    sys.exit(main())
