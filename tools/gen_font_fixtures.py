#!/usr/bin/env python3
"""Writes the small TrueType and CFF fonts that the font tests open (tests/fonts/fixtures/).

Needs python3-fonttools. Real glyphs come from the Debian font packages the glyph templates
use (fonts-liberation2, fonts-dejavu-core); their character maps and glyph names are removed,
and a text file beside each font says which character each glyph index draws.
    tools/gen_font_fixtures.py
"""
import io
import os
import subprocess

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fonts", "fixtures")

# Fixed head timestamps, so that a rerun writes the same bytes.
TIMESTAMP = 0x7C259DC0


def save(font, path):
    font.recalcTimestamp = False
    font["head"].created = font["head"].modified = TIMESTAMP
    font.save(path)


SAMPLE = ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
          "%&?!" "ăâđêôơưấệỳ")


def package_file(package, name):
    files = subprocess.run(["dpkg", "-L", package], check=True, capture_output=True,
                           text=True).stdout.split()
    return next(f for f in files if f.endswith("/" + name))


def strip_to_shapes(package, name, out_name):
    """The sample characters of one typeface, without cmap and glyph names."""
    font = TTFont(package_file(package, name))
    options = Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.layout_features = []
    subsetter = Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in SAMPLE])
    subsetter.subset(font)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    drawn = {glyph: chr(code) for code, glyph in cmap.items()}
    del font["cmap"]
    font["post"].formatType = 3.0
    for table in ("GSUB", "GPOS", "GDEF", "kern", "hdmx", "LTSH", "VDMX"):
        if table in font:
            del font[table]
    save(font, os.path.join(OUT, out_name + ".ttf"))
    with open(os.path.join(OUT, out_name + ".txt"), "w", encoding="utf-8") as f:
        f.write("# glyph index, the character it draws (made by tools/gen_font_fixtures.py)\n")
        for index, glyph in enumerate(order):
            if glyph in drawn:
                f.write("%d %s\n" % (index, drawn[glyph]))


def rect(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def glyph(draw):
    pen = TTGlyphPen(None)
    draw(pen)
    return pen.glyph()


def six_squares(pen):
    for i in range(6):
        rect(pen, 50 + 150 * i, 0, 150 + 150 * i, 700)


def point(pen):
    pen.moveTo((125, 125))
    pen.lineTo((125, 125))
    pen.lineTo((125, 125))
    pen.closePath()


def build(name, glyphs, cmaps, names=True):
    """glyphs: list of (name, draw function or None); cmaps: list of (platform, encoding,
    {code: glyph name})."""
    order = [g for g, _ in glyphs]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({})
    drawn = {g: glyph(d) if d else glyph(lambda p: None) for g, d in glyphs}
    fb.setupGlyf(drawn)
    fb.setupHorizontalMetrics({g: (600, 0) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": name, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost(keepGlyphNames=names)
    tables = []
    for platform, encoding, mapping in cmaps:
        sub = CmapSubtable.newSubtable(4)
        sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
        sub.cmap = mapping
        tables.append(sub)
    fb.font["cmap"].tables = tables
    save(fb.font, os.path.join(OUT, name + ".ttf"))


def build_cff(name, glyphs, encoding, boxes=None):
    """A bare CFF font (as /FontFile3 /Type1C holds it) with squares for glyphs and its own
    encoding: {code: glyph name}. boxes: {glyph name: (x0, y0, x1, y1) or None for no ink};
    the others are 100 0 500 700."""
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({})
    charstrings = {}
    for g in glyphs:
        pen = T2CharStringPen(600, None)
        box = (boxes or {}).get(g, (100, 0, 500, 700))
        if g != ".notdef" and box is not None:
            rect(pen, *box)
        charstrings[g] = pen.getCharString()
    fb.setupCFF(name, {"FullName": name}, charstrings, {})
    fb.setupHorizontalMetrics({g: (600, 0) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": name, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    cff = fb.font["CFF "].cff
    codes = [".notdef"] * 256
    for code, glyph_name in encoding.items():
        codes[code] = glyph_name
    cff.topDictIndex[0].Encoding = codes
    out = io.BytesIO()
    cff.compile(out, fb.font)
    with open(os.path.join(OUT, name + ".cff"), "wb") as f:
        f.write(out.getvalue())


def main():
    os.makedirs(OUT, exist_ok=True)
    strip_to_shapes("fonts-liberation2", "LiberationSans-Regular.ttf", "liberation_sans_shapes")
    strip_to_shapes("fonts-dejavu-core", "DejaVuSans.ttf", "dejavu_sans_shapes")
    square = lambda p: rect(p, 100, 0, 500, 700)
    # Outlines the recogniser must refuse or read as blank; no charmaps, no names.
    build("odd_shapes", [(".notdef", None), ("square", square), ("six", six_squares),
                         ("point", point)], [], names=False)
    # Charmaps and names for the font-program stage: one glyph reached from U+0041 and
    # U+0391; one only from a Macintosh code; one named by a convention only; one reached
    # only through U+0001.
    build("charmaps", [(".notdef", None), ("A", square), ("Alpha", square),
                       ("g0x7", square), ("uni0042", square), ("gx1", square)],
          [(3, 1, {0x41: "A", 0x391: "A", 0x42: "uni0042", 0x01: "gx1"}),
           (1, 0, {0xC1: "Alpha", 0x41: "A"})])
    build("charmaps_unnamed", [(".notdef", None), ("A", square), ("gx1", six_squares)],
          [(3, 1, {0x41: "A", 0x01: "gx1"})], names=False)
    # TrueType programs without glyph names, each glyph a bar of its own place, so that the
    # glyph a code draws shows by its ink: one reached only by a Macintosh Roman table (an em
    # dash at 0xD1, accented letters from 0x8E, o acute at 0x97), one only by a Unicode table.
    bars = {"A": (100, 0, 500, 700), "eacute": (100, 0, 500, 900), "egrave": (100, 0, 500, 950),
            "ecircumflex": (100, 0, 500, 980), "emdash": (0, 250, 1000, 300),
            "oacute": (100, 0, 500, 1100)}
    mac_glyphs = [(".notdef", None)] + [(g, lambda p, b=b: rect(p, *b)) for g, b in bars.items()]
    build("mac_roman_unnamed", mac_glyphs,
          [(1, 0, {0x41: "A", 0x8E: "eacute", 0x8F: "egrave", 0x90: "ecircumflex",
                   0xD1: "emdash", 0x97: "oacute"})], names=False)
    build("unicode_unnamed", [(".notdef", None), ("A", square),
                              ("emdash", lambda p: rect(p, 0, 250, 1000, 300))],
          [(3, 1, {0x41: "A", 0x2014: "emdash"})], names=False)
    # A glyph that draws nothing (no contours) beside one that does: no names, no tables.
    build("blank_unnamed", [(".notdef", None), ("square", square), ("blank", None)], [],
          names=False)
    # Glyphs named G and two hex digits, which the font's own encoding puts at other codes.
    build_cff("ghex_encoded", [".notdef", "A", "G41", "G42"],
              {0x41: "A", 0x35: "G41", 0x36: "G42"})
    # Ink in one part of the em each, as crop marks and rules are: a tall T, a low underscore,
    # a high circumflex, a period at the right of its advance and a space without ink.
    build_cff("ink_marks", [".notdef", "T", "underscore", "asciicircum", "period", "space"],
              {0x54: "T", 0x5F: "underscore", 0x5E: "asciicircum", 0x2E: "period",
               0x20: "space"},
              {"underscore": (100, 0, 500, 100), "asciicircum": (100, 600, 500, 700),
               "period": (450, 0, 550, 100), "space": None})


if __name__ == "__main__":
    main()
