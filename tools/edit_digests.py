#!/usr/bin/env python3
"""Prints, for each PDF under the folders given, a hash of what each editing path writes:
redaction of the upper half of page 1, one inserted text box on page 1, and the page editor
(clean_contents and an image on page 1, then page 1 imported into a new document). Run it
before and after a change that must leave every output unchanged: the lines must be equal.

    tools/edit_digests.py [--build BUILD_DIR] [--fonts DIR] FOLDER_OR_FILE ...

Run it with the interpreter the module was built for.
"""
import argparse
import hashlib
import json
import locale
import multiprocessing
import pathlib
import re
import sys

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[1]
TASKS = json.dumps({"0": [{"text": "Inserted note: the quick brown fox jumps over the lazy dog.",
                           "rect": [72, 72, 300, 200], "color": [200, 0, 0], "size": 11,
                           "multiline": True}]})
core = None
fonts = None


def digest(call):
    try:
        # A file saved whole gets a fresh second /ID half each time: blank both halves.
        data = re.sub(rb"/ID\s*\[[^\]]*<[0-9A-Fa-f]*>\s*\]", b"/ID[]", call())
        return hashlib.sha256(data).hexdigest()[:16]
    except Exception as error:  # a refusal is part of the output
        return f"{type(error).__name__}: {error}"


def redact(path):
    doc = core.Document(str(path))
    x0, y0, x1, y1 = doc.page_rect(0)
    return doc.redact_pages_bytes({0: [[x0, y0, x1, y0 + (y1 - y0) / 2]]})


def insert(path):
    return core.Document(str(path)).insert_text_to_pages_json(TASKS, fonts)


def edit(path):
    editor = core.PdfiumEditorDoc(str(path))
    editor.clean_contents(0)
    editor.insert_image_rgba(0, 2, 2, bytes([255, 0, 0, 255] * 4), [10, 10, 60, 60])
    target = core.PdfiumEditorDoc()
    target.import_pages(editor, "1")
    return editor.save() + target.save()


def one_file(path):
    return f"{path.name}\t" + "\t".join(digest(lambda: f(path)) for f in (redact, insert, edit))


def start(build, font_dir):
    global core, fonts
    locale.setlocale(locale.LC_ALL, "")
    sys.path.insert(0, str(pathlib.Path(build) / ("py%d%d" % sys.version_info[:2])))
    import korvane_core
    core = korvane_core
    fonts = font_dir


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(SOURCE_DIR / "build"))
    parser.add_argument("--fonts", default=str(SOURCE_DIR / "fonts"))
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    files = []
    for name in args.paths:
        path = pathlib.Path(name)
        files += sorted(path.rglob("*.pdf")) if path.is_dir() else [path]
    with multiprocessing.Pool(initializer=start, initargs=(args.build, args.fonts)) as pool:
        for line in pool.imap(one_file, files):
            print(line, flush=True)


if __name__ == "__main__":
    main()
