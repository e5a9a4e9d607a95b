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


FONT_FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "tests" / "fonts" / "fixtures"


def pdf(content, font_objects, resources=b""):
    """A one-page file showing content with font_objects[0] as /F1 (object 5 onwards)."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] "
               b"/Resources << /Font << /F1 5 0 R >> %s >> /Contents 4 0 R >>" % resources,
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


def stream(data, entries=b""):
    return b"<< /Length %d %s>>\nstream\n%s\nendstream" % (len(data), entries, data)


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


def program(name):
    return (FONT_FIXTURES / name).read_bytes()


def truetype(name, flags, encoding=b""):
    """An embedded TrueType program of tests/fonts/fixtures (objects 5 to 7)."""
    data = program(name)
    return [b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Bars /FontDescriptor 6 0 R %s >>"
            % encoding,
            b"<< /Type /FontDescriptor /FontName /ABCDEF+Bars /Flags %d /FontBBox [0 -200 1000 "
            b"1100] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 "
            b"/FontFile2 7 0 R >>" % flags, stream(data, b"/Length1 %d " % len(data))]


def cid_text(text):
    return b"<" + text.encode("utf-16-be").hex().upper().encode() + b">"


# Hangul syllables of a composite font read through its ToUnicode.
HANGUL_TO_UNICODE = stream(b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                           b"/CMapName /X def 1 begincodespacerange <0000> <FFFF> "
                           b"endcodespacerange 1 beginbfrange <AC00> <D7A3> <AC00> endbfrange "
                           b"endcmap CMapName currentdict /CMap defineresource pop end end")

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
    # A font named outside the standard 14 without /Widths: drawn with Courier, as its flags
    # say fixed pitch.
    "substitute_by_flags": pdf(show(b"20", b"(SECRET iiiWWW)"), [
        b"<< /Type /Font /Subtype /TrueType /BaseFont /Monaco /FontDescriptor 6 0 R >>",
        b"<< /Type /FontDescriptor /FontName /Monaco /Flags 33 /FontBBox [0 -200 600 800] "
        b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"]),
    # Overlapping /W ranges: the space takes the range's 1000 that a search by halves finds
    # first, not the later entry's 500.
    "w_overlapping_ranges": pdf(show(b"20", two_byte("MM Vol")), composite_font(
        b"ArialMT", b"/W [0 180 1000 32 [500]] ")),
    # A font whose /Ascent lies far below its letters, above a clip's bottom edge.
    "ascent_below_letters": pdf(b"q 50 100 200 80 re W n " + show(b"20", b"(Tall)")
                                .replace(b"20 100 Td", b"60 97 Td") + b" Q", [
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>",
        b"<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 0 1000 100] "
        b"/ItalicAngle 0 /Ascent 100 /Descent -20 /CapHeight 700 /StemV 80 >>"]),
    # A Type3 glyph drawn by a form, and past its d1 box, 3 pt above the page's bottom edge.
    "type3_drawn_past_d1": pdf(show(b"20", b"(ab)").replace(b"20 100 Td", b"20 -3 Td"), [
        b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 100] /FontMatrix [0.001 0 0 0.001 "
        b"0 0] /CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Differences [97 /a /b] >> "
        b"/FirstChar 97 /LastChar 98 /Widths [1000 1000] /Resources << /XObject << /Fm 8 0 R >> "
        b">> >>",
        stream(b"1000 0 0 0 1000 100 d1 0 0 1000 700 re f"),
        stream(b"1000 0 0 0 1000 700 d1 /Fm Do"),
        stream(b"0 0 1000 700 re f", b"/Type /XObject /Subtype /Form /BBox [0 0 1000 700] ")]),
    # An embedded TrueType program reached by a Macintosh Roman table alone: WinAnsi's em
    # dash (0x97) goes through it, and a symbolic font's codes are Mac OS Roman characters.
    "truetype_mac_table_win_ansi": pdf(show(b"20", b"<41 97 41>"),
                                       truetype("mac_roman_unnamed.ttf", 32,
                                                b"/Encoding /WinAnsiEncoding")),
    "truetype_mac_table_symbolic": pdf(show(b"20", b"<41 8E 8F 90 D1>"),
                                       truetype("mac_roman_unnamed.ttf", 4)),
    # A /Differences name in a program without glyph names.
    "truetype_differences_unnamed": pdf(show(b"20", b"(AA)"), truetype(
        "unicode_unnamed.ttf", 32, b"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences "
        b"[65 /emdash] >>")),
    # A form's /BBox clips its text.
    "form_bbox_clip": pdf(b"/Fm Do", [
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream(b"BT /F1 20 Tf 20 100 Td (Inside) Tj 0 -60 Td (Outside) Tj ET",
               b"/Type /XObject /Subtype /Form /BBox [0 80 300 200] /Resources << /Font << /F1 "
               b"5 0 R >> >> ")], b"/XObject << /Fm 6 0 R >>"),
    # Hangul words set apart by a gap.
    "hangul_words": pdf(b"BT /F1 20 Tf 20 100 Td [" + cid_text("\uce68\ud558\uac8c") +
                        b" -400 " + cid_text("\ud750\ub9b0") + b"] TJ ET",
                        composite_font(b"ArialMT")[:3] + [HANGUL_TO_UNICODE]),
    # A program without names nor tables whose glyph 2 draws nothing: a space.
    "blank_glyph": pdf(show(b"20", b"<0001000200010002>"), [
        b"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Blank /Encoding /Identity-H "
        b"/DescendantFonts [6 0 R] >>",
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Blank /CIDSystemInfo << "
        b"/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R "
        b"/CIDToGIDMap /Identity /DW 600 >>",
        b"<< /Type /FontDescriptor /FontName /ABCDEF+Blank /Flags 4 /FontBBox [0 0 600 700] "
        b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
        stream(program("blank_unnamed.ttf"))]),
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
