#!/usr/bin/env python3
"""Writes tests/fonts/fixtures/metrics.ttf, the font the width, vertical-metrics and lazy
Unicode tests embed: distinct advances per glyph, one glyph above the ascender and below the
descender, a glyph reached only through a Macintosh code and one named char44.

Needs python3-fonttools.
    tools/gen_metrics_font_fixture.py
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fonts", "fixtures")
TIMESTAMP = 0x7C259DC0  # fixed, so that a rerun writes the same bytes


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def main():
    # name: (advance, outline box or None)
    glyphs = {
        ".notdef": (500, None),
        "A": (611, (10, 0, 600, 700)),
        "B": (722, (10, 0, 700, 700)),
        "tall": (333, (50, -300, 280, 950)),
        "char44": (444, (20, 0, 420, 500)),
        "maconly": (555, (20, 0, 520, 500)),
    }
    order = list(glyphs)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({})
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({g: box(*b) if b else empty for g, (_, b) in glyphs.items()})
    fb.setupHorizontalMetrics({g: (adv, b[0] if b else 0) for g, (adv, b) in glyphs.items()})
    fb.setupHorizontalHeader(ascent=850, descent=-250)
    fb.setupNameTable({"familyName": "Metrics", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost(keepGlyphNames=True)
    tables = []
    for platform, encoding, mapping in [
            (3, 1, {0x41: "A", 0x42: "B", 0x43: "tall", 0x2022: "char44"}),
            (1, 0, {0xC1: "maconly"})]:
        sub = CmapSubtable.newSubtable(4)
        sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
        sub.cmap = mapping
        tables.append(sub)
    fb.font["cmap"].tables = tables
    fb.font.recalcTimestamp = False
    fb.font["head"].created = fb.font["head"].modified = TIMESTAMP
    fb.font.save(os.path.join(OUT, "metrics.ttf"))


if __name__ == "__main__":
    main()
