#!/usr/bin/env python3
"""Text and layout summary of a PDF through korvane_core: the page count, then for each of the
first pages its block, line and span counts and its plain text.

    tools/kor_summary.py FILE.pdf [PAGES]   (korvane_core importable, PAGES default 2)
"""
import sys

import korvane_core


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip())
    path = sys.argv[1]
    shown = int(sys.argv[2]) if len(sys.argv) == 3 else 2
    doc = korvane_core.Document(path)
    count = doc.page_count()
    print(f"{path}: {count} pages, encrypted: {doc.is_encrypted()}")
    for i in range(min(count, shown)):
        page = doc.get_dict(i)
        blocks = page["blocks"]
        lines = [line for block in blocks for line in block["lines"]]
        spans = sum(len(line["spans"]) for line in lines)
        print(f"\n== page {i + 1}: {page['width']:g} x {page['height']:g} pt, "
              f"{len(blocks)} blocks, {len(lines)} lines, {spans} spans")
        print(doc.get_text_plain(i), end="")


if __name__ == "__main__":
    main()
