#!/usr/bin/env python3
"""Prints a digest of Document.render_page's samples for every page of each file, one line a page,
so that two builds can be compared for byte-identical rendering:

    tools/render_digests.py --build build/py311 [--scale S] [FILE.pdf ...] > a.txt
    (the same with the other build) > b.txt; diff a.txt b.txt

Without files: every PDF of the real and bench corpora (../shared/corpus, or $KORVANE_CORPUS_DIR).
"""
import argparse
import hashlib
import locale
import os
import pathlib
import sys


def main():
    locale.setlocale(locale.LC_ALL, "C")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="folder holding the built module")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    sys.path.insert(0, str(pathlib.Path(args.build).resolve()))
    import korvane_core  # noqa: E402

    files = [pathlib.Path(f) for f in args.files]
    if not files:
        root = pathlib.Path(os.environ.get("KORVANE_CORPUS_DIR",
                                           pathlib.Path(__file__).resolve().parents[2] / "shared" / "corpus"))
        files = sorted((root / "real").glob("*.pdf")) + sorted((root / "bench").glob("*.pdf"))
    for path in files:
        try:
            doc = korvane_core.Document(str(path))
            count = doc.page_count()
        except RuntimeError as error:
            print(f"{path.name}\topen failed: {error}")
            continue
        for index in range(count):
            try:
                image = doc.render_page(index, args.scale)
                digest = hashlib.sha256(image["samples"]).hexdigest()[:16]
                print(f"{path.name}\t{index}\t{image['width']}x{image['height']}\t{digest}")
            except RuntimeError as error:
                print(f"{path.name}\t{index}\tfailed: {error}")


if __name__ == "__main__":
    main()
