#!/usr/bin/env python3
"""Checks the page editor over every corpus file as the next readers read its outputs:

- the file saved unchanged, and all its pages imported into a new document and saved, open in
  qpdf, poppler (pdfinfo) and PyMuPDF with the page count our core reads in the file;
- clean_contents of every page (20 a file at most) leaves no text on those pages that
  pdftotext, PyMuPDF or our core shows, or fails naming the page.

    python3 tools/editor_corpus_check.py [--build BUILD_DIR] [--max-pages N] [CORPUS_DIR]

Run it with a python3 that has python3-fitz (Debian's) and the build's module of the same
version; qpdf, pdfinfo and pdftotext come from PATH. CORPUS_DIR defaults to
$KORVANE_CORPUS_DIR, else ../shared/corpus beside the source tree. A file the editor refuses to
open is listed with the reason (a password it needs). Prints each fault and each refusal, then
the counts; exits 1 when a fault was found.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]


def default_corpus():
    configured = os.environ.get("KORVANE_CORPUS_DIR")
    return pathlib.Path(configured) if configured else SOURCE_DIR.parent / "shared" / "corpus"


def tool(name):
    path = shutil.which(name)
    if path is None:
        sys.exit(f"{name} is not installed (tools/install_deps.sh)")
    return path


def run(args):
    return subprocess.run(args, capture_output=True, text=True, errors="replace")


def page_counts(fitz, path):
    """The page count qpdf, poppler and PyMuPDF read in the file (None where one cannot)."""
    counts = {}
    done = run([tool("qpdf"), "--show-npages", str(path)])
    counts["qpdf"] = int(done.stdout) if done.stdout.strip().isdigit() else None
    info = run([tool("pdfinfo"), str(path)])
    pages = [line.split()[-1] for line in info.stdout.splitlines() if line.startswith("Pages:")]
    counts["poppler"] = int(pages[0]) if pages else None
    try:
        with fitz.open(str(path)) as doc:
            counts["pymupdf"] = doc.page_count
    except RuntimeError:
        counts["pymupdf"] = None
    return counts


def page_texts(fitz, core, path, data):
    """Each page's text as pdftotext, PyMuPDF and our core read it."""
    done = run([tool("pdftotext"), str(path), "-"])
    texts = {"pdftotext": done.stdout.split("\f")[:-1]}
    with fitz.open(str(path)) as doc:
        texts["pymupdf"] = [page.get_text() for page in doc]
    ours = core.Document(data)
    texts["core"] = [ours.get_text_plain(i) for i in range(ours.page_count())]
    return texts


def check_file(fitz, core, path, scratch, max_pages):
    """The faults found in one file, and the refusals (which are no faults)."""
    faults, refusals = [], []
    expected = core.Document(str(path)).page_count()
    try:
        editor = core.PdfiumEditorDoc(str(path))
    except RuntimeError as error:
        return faults, [f"{path.name}: not opened: {error}"]

    def saved(kind, make):
        try:
            data = make()
        except RuntimeError as error:
            refusals.append(f"{path.name}: {kind} not saved: {error}")
            return None
        out = scratch / f"{kind}.pdf"
        out.write_bytes(data)
        counts = page_counts(fitz, out)
        if any(count != expected for count in counts.values()):
            faults.append(f"{path.name}: {kind}: pages {counts}, where our core reads {expected}")
        return out, data

    saved("unchanged", editor.save)

    def imported():
        into = core.PdfiumEditorDoc()
        into.import_pages(editor, "")
        return into.save()
    saved("imported", imported)

    cleaner = core.PdfiumEditorDoc(str(path))
    cleaned = []
    for index in range(min(expected, max_pages)):
        try:
            cleaner.clean_contents(index)
            cleaned.append(index)
        except RuntimeError as error:
            refusals.append(f"{path.name}: clean_contents({index}) failed: {error}")
    result = saved("cleaned", cleaner.save)
    if result is not None:
        out, data = result
        for reader, texts in page_texts(fitz, core, out, data).items():
            for index in cleaned:
                if index < len(texts) and texts[index].strip():
                    faults.append(f"{path.name}: page {index} cleaned, {reader} still shows "
                                  f"{texts[index].strip()[:60]!r}")
    return faults, refusals


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus", nargs="?", default=str(default_corpus()))
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"))
    parser.add_argument("--max-pages", type=int, default=20)
    args = parser.parse_args()
    sys.path.insert(0, str(pathlib.Path(args.build) / ("py%d%d" % sys.version_info[:2])))
    import fitz
    import korvane_core

    files = sorted(pathlib.Path(args.corpus).rglob("*.pdf"))
    if not files:
        sys.exit(f"no PDF files under {args.corpus}")
    faults, refusals = [], []
    with tempfile.TemporaryDirectory(prefix="editor-corpus-") as scratch:
        for path in files:
            found, refused = check_file(fitz, korvane_core, path, pathlib.Path(scratch),
                                        args.max_pages)
            for line in found + refused:
                print(line, flush=True)
            faults += found
            refusals += refused
    print(f"{len(files)} files: {len(faults)} faults, {len(refusals)} refusals")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
