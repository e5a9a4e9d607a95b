#!/usr/bin/env python3
"""Text and layout summary of a PDF through korvane_core: the page count, then for each of the
first pages its block, line and span counts and its plain text; then a text box inserted on the
first page's first word redacted and the page read back; a text box inserted on the first page
(fonts from the built-in font directory), the text read back from the new file, and that page
rendered to a PNG file in the system's temporary directory.

    tools/kor_summary.py FILE.pdf [PAGES]   (korvane_core importable, PAGES default 2)
"""
import json
import os
import struct
import sys
import tempfile
import zlib

import korvane_core

# The inserted box, in page units from the top-left corner of the displayed page.
BOX = [36, 8, 560, 30]
BOX_TEXT = "Inserted by korvane_core: text boxes with shaping — שלום"


def png_bytes(image):
    """An RGBA rendering as a PNG file, written with the standard library alone."""
    width, height, stride = image["width"], image["height"], image["stride"]
    rows = b"".join(b"\x00" + image["samples"][y * stride:y * stride + width * 4]
                    for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def insert_and_read_back(doc):
    tasks = {"0": [{"text": BOX_TEXT, "rect": BOX, "color": [200, 0, 0], "size": 11}]}
    updated = korvane_core.Document(doc.insert_text_to_pages_json(json.dumps(tasks)))
    x0, y0, x1, y1 = BOX
    found = [span["text"] for block in updated.get_dict(0)["blocks"]
             for line in block["lines"] for span in line["spans"]
             if span["bbox"][1] >= y0 - 4 and span["bbox"][3] <= y1 + 4]
    print(f"\n== text box inserted on page 1 at {BOX}, read back from the new file:")
    print("".join(found))
    handle, png = tempfile.mkstemp(prefix="korvane-page1-", suffix=".png")
    image = updated.render_page(0, 1.0)
    with os.fdopen(handle, "wb") as out:
        out.write(png_bytes(image))
    print(f"\n== page 1 of the new file rendered ({image['width']} x {image['height']}): {png}")


def redact_first_word(doc):
    """Redacts the first word of page 1 under its box as get_dict reports it, then reads the
    page back from the redacted file."""
    for block in doc.get_rawdict(0)["blocks"]:
        for line in block["lines"]:
            for span in line["spans"]:
                chars = span.get("chars", [])
                word = []
                for ch in chars:
                    if ch["c"].isspace():
                        if word:
                            break
                        continue
                    word.append(ch)
                if not word:
                    continue
                text = "".join(ch["c"] for ch in word)
                rect = [min(ch["bbox"][0] for ch in word), min(ch["bbox"][1] for ch in word),
                        max(ch["bbox"][2] for ch in word), max(ch["bbox"][3] for ch in word)]
                redacted = korvane_core.Document(doc.redact_pages_bytes({0: [rect]}))
                after = redacted.get_text_plain(0)
                print(f"\n== word {text!r} redacted on page 1 at "
                      f"[{', '.join(f'{v:.1f}' for v in rect)}]; page 1 of the redacted file:")
                print(after, end="")
                return
    print("\n== page 1 has no word to redact")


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
    if count:
        redact_first_word(doc)
        insert_and_read_back(doc)


if __name__ == "__main__":
    main()
