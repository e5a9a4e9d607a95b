#!/usr/bin/env python3
"""Writes small PDF files, one per width or text-state rule that places glyphs, into a folder,
for tools/glyph_box_check.py to compare with the peers:

    python3 tools/gen_glyph_box_fixtures.py DIR && python3 tools/glyph_box_check.py DIR

A composite font without /W (its codes take /DW) and with /DW 0, word spacing beside a
composite font's two-byte 0x0020, a simple font's /Widths with entries of 0 and below and codes
outside the array, an entry and a /BaseFont given by reference, and a Type3 font set at a
quarter point under an identity matrix.
"""
import pathlib
import sys


def pdf(content, font_objects):
    """A one-page file showing content with font_objects[0] as /F1 (object 5 onwards)."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] "
               b"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
               stream(content)] + font_objects
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1,
                                                                              xref)
    return out


def stream(data):
    return b"<< /Length %d >>\nstream\n%s\nendstream" % (len(data), data)


# Codes 0x20..0x7E of a composite font read as the same Unicode values.
TO_UNICODE = stream(b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                    b"/CMapName /X def 1 begincodespacerange <0000> <FFFF> endcodespacerange "
                    b"1 beginbfrange <0020> <007E> <0020> endbfrange endcmap "
                    b"CMapName currentdict /CMap defineresource pop end end")


def composite_font(base, cid_font_entries=b""):
    """A Type0 font over a CIDFontType2 that is not embedded (objects 5 to 8)."""
    return [b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H "
            b"/DescendantFonts [6 0 R] /ToUnicode 8 0 R >>" % base,
            b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s /CIDSystemInfo << /Registry "
            b"(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R %s>>"
            % (base, cid_font_entries),
            b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [0 -200 1000 900] "
            b"/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>" % base,
            TO_UNICODE]


def two_byte(text):
    return b"<" + b"".join(b"%04X" % ord(c) for c in text) + b">"


def show(font_size, operand, before=b""):
    return b"BT /F1 %s Tf %s 20 100 Td %s Tj ET" % (font_size, before, operand)


TYPE3_GLYPH = stream(b"0 0 1000 700 d1 0 0 1000 700 re f")

FIXTURES = {
    "composite_without_w": pdf(show(b"20", two_byte("Volumes here")), composite_font(b"ArialMT")),
    "composite_dw_0": pdf(show(b"20", two_byte("abc")), composite_font(b"ArialMT", b"/DW 0 ")),
    "composite_word_spacing": pdf(show(b"20", two_byte("ab cd ef"), b"15 Tw"),
                                  composite_font(b"ArialMT", b"/W [32 [500]] ")),
    "widths_zero_and_outside": pdf(show(b"20", b"(ABxCD)"), [
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 70 "
        b"/Widths [600 0 -100 600 600 600] >>"]),
    "widths_entry_by_reference": pdf(show(b"20", b"(ABCDEF)"), [
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 70 "
        b"/Widths [667 6 0 R 722 722 667 611] >>", b"667"]),
    "base_font_by_reference": pdf(show(b"20", b"(iiiiWWWW)"), [
        b"<< /Type /Font /Subtype /Type1 /BaseFont 6 0 R >>", b"/Courier"]),
    "type3_quarter_point": pdf(show(b"0.24", b"(aaa)"), [
        b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 700] /FontMatrix [1 0 0 1 0 0] "
        b"/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
        b"/LastChar 97 /Widths [1000] /Resources << >> >>", TYPE3_GLYPH]),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in FIXTURES.items():
        (folder / f"{name}.pdf").write_bytes(data)


if __name__ == "__main__":
    main()
