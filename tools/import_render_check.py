#!/usr/bin/env python3
"""Checks that every corpus file imported whole into a new editor document renders as the
source did: each page (20 a file at most) of the saved copy against the same page of the file,
both drawn by render_page at scale 1, as the share of pixels that differ.

    python3 tools/import_render_check.py [--build BUILD_DIR] [--max-pages N]
                                         [--threshold PERCENT] [CORPUS_DIR]

Run it with a python3 that has numpy (Debian's) and the build's module of the same version.
A pixel differs when any of its channels does. Imported pages leave their annotations behind
while render_page draws them: with python3-fitz, a differing page that has annotations is
marked so. CORPUS_DIR defaults to $KORVANE_CORPUS_DIR, else
../shared/corpus beside the source tree. Prints each page whose share reaches the threshold
(1%), each file that cannot be imported or saved and each page that does not render (with the
error), then the counts; exits 1 when a page differs.
"""
import argparse
import os
import pathlib
import sys

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]


def default_corpus():
    configured = os.environ.get("KORVANE_CORPUS_DIR")
    return pathlib.Path(configured) if configured else SOURCE_DIR.parent / "shared" / "corpus"


def imported_copy(korvane_core, path):
    """The file's pages imported into a new editor document, saved."""
    source = korvane_core.PdfiumEditorDoc(str(path))
    copy = korvane_core.PdfiumEditorDoc()
    copy.import_pages(source, "")
    return copy.save()


def pixels(numpy, rendered):
    return numpy.frombuffer(rendered["samples"], dtype=numpy.uint8).reshape(
        rendered["height"], rendered["stride"] // 4, 4)[:, :rendered["width"]]


def differing_share(numpy, a, b):
    """The share of pixels that differ, 1.0 when the sizes do."""
    if (a["width"], a["height"]) != (b["width"], b["height"]):
        return 1.0
    differs = numpy.any(pixels(numpy, a) != pixels(numpy, b), axis=2)
    return float(differs.mean()) if differs.size else 0.0


def has_annotations(path, index):
    """Whether the page names annotations, by PyMuPDF when there is one (else False)."""
    try:
        import fitz
    except ImportError:
        return False
    with fitz.open(str(path)) as doc:
        kind, value = doc.xref_get_key(doc[index].xref, "Annots")
        return kind not in ("null", "undefined") and value not in ("[]", "null")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus", nargs="?", default=str(default_corpus()))
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"))
    parser.add_argument("--max-pages", type=int, default=20)
    parser.add_argument("--threshold", type=float, default=1.0)
    args = parser.parse_args()
    sys.path.insert(0, str(pathlib.Path(args.build) / ("py%d%d" % sys.version_info[:2])))
    import numpy
    import korvane_core

    files = sorted(pathlib.Path(args.corpus).rglob("*.pdf"))
    if not files:
        sys.exit(f"no PDF files under {args.corpus}")
    pages = same = differing = annotated = not_rendered = not_imported = 0
    for path in files:
        try:
            original = korvane_core.Document(str(path))
            copy = korvane_core.Document(imported_copy(korvane_core, path))
        except (RuntimeError, MemoryError) as error:
            not_imported += 1
            print(f"not imported: {path.name}: {error}")
            continue
        for index in range(min(original.page_count(), args.max_pages)):
            pages += 1
            try:
                share = differing_share(numpy, original.render_page(index, 1.0),
                                        copy.render_page(index, 1.0))
            except (RuntimeError, MemoryError) as error:
                not_rendered += 1
                print(f"not rendered: {path.name} page {index}: {error}")
                continue
            if share * 100 < args.threshold:
                same += 1
            else:
                differing += 1
                note = ""
                if has_annotations(path, index):
                    annotated += 1
                    note = " (it has annotations, which imported pages leave behind)"
                print(f"differs: {path.name} page {index}: {share * 100:.2f}% of the pixels{note}")
    print(f"{len(files)} files ({not_imported} not imported), {pages} pages: {same} render as "
          f"the source, {differing} differ by {args.threshold:g}% of the pixels or more "
          f"({annotated} of them with annotations), {not_rendered} not rendered")
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
