// Page text through the font maps: where a font's codes get their text, for fonts given in
// place, fonts of forms and simple fonts without a base encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/extract_page.h"
#include "extract/text_extractor.h"
#include "pdf/document.h"
#include "support/corpus.h"
#include "support/dejavu_fonts.h"
#include "support/font_files.h"
#include "support/pdf_builder.h"
#include "support/requirements.h"
#include "support/urw_font_tree.h"

namespace {

using KorExtract::KorPdfDocument;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;

// One indirect object for page_doc. Callers use aggregate initialization, so {5, body} makes a
// plain object and {7, "", bytes, true} makes a stream. The stream flag, not a non-empty data,
// decides whether add_stream or add_object is called.
struct Object {
  int num;
  std::string text;  // a body, or with data a stream's dictionary entries
  std::string data;
  bool stream = false;
};

// One page (object 3) with the given resources and content; objects from 5 on.
std::shared_ptr<KorPdfDocument> page_doc(const std::string& resources, const std::string& content,
                                         const std::vector<Object>& objects) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // The resources text is spliced in verbatim after /Resources, so callers pass a whole dictionary
  // such as "<< /Font << /F1 5 0 R >> >>", inline entries included.
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
                      " /Contents 4 0 R >>");
  // The content stream has empty dictionary text. An empty content string gives a page that draws
  // nothing, which the tests that only read the font maps rely on.
  b.add_stream(4, "", to_bytes(content));
  // Caller objects are added after the fixed four, in the order given. Nothing here checks that
  // their numbers are distinct or stay clear of 1 to 4.
  for (const Object& o : objects) {
    if (o.stream) {
      b.add_stream(o.num, o.text, to_bytes(o.data));
    } else {
      b.add_object(o.num, o.text);
    }
  }
  // The root and cross-reference table come after every object has been added.
  b.set_root(1);
  b.write_xref_table();
  // The document is parsed from the builder's bytes in memory, with no file on disk.
  return KorPdfDocument::open_from_memory(b.bytes());
}

// The page's characters, without the spaces the extractor adds between words.
std::vector<KorExtract::KorChar> drawn_chars(const std::shared_ptr<KorPdfDocument>& doc) {
  // extract_page takes a non-const shared_ptr lvalue, so the const parameter is copied into a
  // local first.
  std::shared_ptr<KorPdfDocument> held = doc;
  // Page index 0 is the only page page_doc builds.
  const ExtractedPage page = extract_page(held, 0);
  std::vector<KorExtract::KorChar> chars;
  // Characters are gathered in block, then line, then char order, so expected strings follow the
  // order in which the extractor lays out its output.
  for (const auto& block : page.page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& ch : line.chars) {
        if (!ch.synthetic) chars.push_back(ch);
      }
    }
  }
  return chars;
}

// The same as UTF-8.
std::string page_chars(const std::shared_ptr<KorPdfDocument>& doc) {
  std::vector<int> code_points;
  for (const auto& ch : drawn_chars(doc)) code_points.push_back(ch.unicode);
  std::string out;
  for (const int cp : code_points) {
    const unsigned u = static_cast<unsigned>(cp);
    // The branch depends on magnitude: below 0x80 one byte, below 0x800 two, below 0x10000 three,
    // otherwise four.
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      // For example, U+2019 gives 0xE0|2 = 0xE2, then 0x80|((0x2019>>6)&0x3F) = 0x80, then
      // 0x80|0x19 = 0x99.
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// A standard font with no program and WinAnsiEncoding. The same text is used both as an inline
// /Font entry and as the body of object 5, so one string covers both ways of giving a font.
const char* const kHelvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
// Adobe-Japan1 CIDs 34 and 35 are A and B.
const char* const kJapanInfo = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 0 >>";

// One page to build and its expected text. what labels a failing expectation, the next three
// fields go straight to page_doc, and text is the UTF-8 that page_chars must return.
struct Case {
  const char* what;
  std::string resources;
  std::string content;
  std::vector<Object> objects;
  std::string text;
};

// Each case builds its own document. EXPECT_EQ lets the remaining cases run after a failure, and
// an empty vector checks nothing.
void expect_text(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(page_chars(page_doc(c.resources, c.content, c.objects)), c.text) << c.what;
  }
}

TEST(FontTextSources, FontsGivenInPlace) {
  // The descendant CIDFont is written inside the DescendantFonts array, but its descriptor is
  // still object 6, so every case that uses this string supplies object 6. With Identity-H each
  // two-byte code is the CID, so <00220023> is CIDs 34 and 35. /W gives CID 34 a width of 700.
  const std::string type0_inline_descendant =
      std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H "
                  "/DescendantFonts [ << /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid ") +
      kJapanInfo + " /FontDescriptor 6 0 R /W [ 34 [ 700 ] ] >> ] >>";
  // The cases run from a plain inline dictionary, through an inline F1 beside a referenced F2 in
  // one /Font dictionary ("Hi" then "Ho"), to a referenced Type0 with an inline descendant, and
  // finally to a Type0 inline as a whole, which shows only code 0x0023 and so gives "B".
  const std::vector<Case> cases = {
      {"a simple font dictionary in /Font", std::string("<< /Font << /F1 ") + kHelvetica + " >> >>",
       "BT /F1 12 Tf 72 700 Td (Hello) Tj ET", {}, "Hello"},
      {"beside a referenced font", std::string("<< /Font << /F1 ") + kHelvetica + " /F2 5 0 R >> >>",
       "BT /F1 12 Tf 72 700 Td (Hi) Tj /F2 12 Tf (Ho) Tj ET",
       {{5, kHelvetica}}, "HiHo"},
      {"a Type0 font with its descendant in place", "<< /Font << /F1 5 0 R >> >>",
       "BT /F1 12 Tf 72 700 Td <00220023> Tj ET",
       {{5, type0_inline_descendant}, {6, "<< /Type /FontDescriptor /FontName /Cid /Flags 4 >>"}},
       "AB"},
      {"both in place", "<< /Font << /F1 " + type0_inline_descendant + " >> >>",
       "BT /F1 12 Tf 72 700 Td <0023> Tj ET",
       {{6, "<< /Type /FontDescriptor /FontName /Cid /Flags 4 >>"}}, "B"},
  };
  expect_text(cases);
}

TEST(FontTextSources, InPlaceFontsAreKeptApartFromObjects) {
  // Two different dictionaries in place and object 5: three fonts, three maps.
  const std::string courier =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding << /Differences [ 65 /Z ] >> >>";
  // F1 and F4 are identical inline text. F2 differs in font and encoding, and F3 is a referenced
  // Times. The content is empty because only the font maps are read.
  auto doc = page_doc(std::string("<< /Font << /F1 ") + kHelvetica + " /F2 " + courier +
                          " /F3 5 0 R /F4 " + kHelvetica + " >> >>",
                      "", {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times >>"}});
  // There is one map per /Font name, so four entries even though F1 and F4 are the same text.
  const auto maps = doc->get_page_font_unicode_map(0);
  ASSERT_EQ(maps.size(), 4u);
  // The maps are held through pointers and keyed by character code. Under WinAnsiEncoding, code
  // 0x41 gives U+0041.
  EXPECT_EQ(maps.at("F1")->at(0x41), std::vector<int>{0x41});
  // Differences at 65 puts Z in place of A on a Courier that has no base encoding.
  EXPECT_EQ(maps.at("F2")->at(0x41), std::vector<int>{'Z'});
  // This compares pointers. Identical dictionary text must share one map object, while F3's
  // referenced Times must get its own.
  EXPECT_EQ(maps.at("F1"), maps.at("F4"));  // the same text is the same font
  EXPECT_NE(maps.at("F1"), maps.at("F3"));
  // Widths are in ems: Helvetica's A is 667/1000 = 0.667. Courier is monospaced at 600, which
  // shows that F2 is measured as Courier and not confused with the Helvetica entries.
  const auto widths = doc->get_page_font_width_map(0);
  EXPECT_NEAR(widths.at("F1")->at(0x41), 0.667f, 0.001f);
  EXPECT_NEAR(widths.at("F2")->at(0x41), 0.6f, 0.001f);
}

TEST(FontTextSources, FormsUseTheFontsTheyName) {
  // The Type0 font points at object 7 for its descendant. Object 7 has no /W, so only the text is
  // under test here.
  const std::string type0 =
      std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H "
                  "/DescendantFonts [ 7 0 R ] >>");
  const std::string cid_font =
      std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid ") + kJapanInfo + " >>";
  // These are the dictionary entries of a form XObject stream. Each case appends its own
  // /Resources, or none.
  const std::string form_dict = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] ";
  // In each case a form names F1 for a different font than the page's F1. The expected strings
  // require each Tf to be resolved against the resources of the stream it appears in, whichever
  // stream runs first. For example, in the first case <0022> through the page's Type0 gives A,
  // then the form's F1 (Helvetica, object 6) draws "Hello".
  const std::vector<Case> cases = {
      {"the form's simple F1 over the page's two-byte F1, also a page font under another name",
       "<< /Font << /F1 5 0 R /F2 6 0 R >> /XObject << /Fm 8 0 R >> >>",
       "BT /F1 12 Tf 72 700 Td <0022> Tj ET /Fm Do",
       {{5, type0}, {6, kHelvetica}, {7, cid_font},
        {8, form_dict + "/Resources << /Font << /F1 6 0 R >> >>",
         "BT /F1 12 Tf 72 600 Td (Hello) Tj ET", true}},
       "AHello"},
      {"the form's simple F1 met first in the form",
       "<< /Font << /F1 5 0 R >> /XObject << /Fm 8 0 R >> >>",
       "/Fm Do BT /F1 12 Tf 72 700 Td <0023> Tj ET",
       {{5, type0}, {6, kHelvetica}, {7, cid_font},
        {8, form_dict + "/Resources << /Font << /F1 6 0 R >> >>",
         "BT /F1 12 Tf 72 600 Td (Hello) Tj ET", true}},
       "HelloB"},
      {"the form's two-byte F1 over the page's simple F1",
       "<< /Font << /F1 6 0 R >> /XObject << /Fm 8 0 R >> >>",
       "BT /F1 12 Tf 72 700 Td (Hi) Tj ET /Fm Do",
       {{5, type0}, {6, kHelvetica}, {7, cid_font},
        {8, form_dict + "/Resources << /Font << /F1 5 0 R >> >>",
         "BT /F1 12 Tf 72 600 Td <00220023> Tj ET", true}},
       "HiAB"},
  };
  expect_text(cases);
}

// A Type 1 program of fonts-urw-base35, for fonts that carry their encoding in the program.
std::string urw_type1(const std::string& name) {
  // The path climbs two levels above the OpenType directory into type1/urw-base35. Callers test
  // for an empty result before using the font.
  const auto bytes =
      korvane_test::read_file_bytes(korvane_test::urw_opentype_dir() + "../../type1/urw-base35/" + name);
  // The bytes become a string so they can go into Object::data as a stream body.
  return std::string(bytes.begin(), bytes.end());
}

TEST(FontTextSources, SimpleFontsWithoutBaseEncoding) {
  const std::string sans = urw_type1("NimbusSans-Regular.t1");
  const std::string symbol = urw_type1("StandardSymbolsPS.t1");
  KORVANE_REQUIRE_INPUT(!sans.empty() && !symbol.empty(), "Type 1 fonts of fonts-urw-base35");
  // This builds font object 5 with a subset-tagged name, descriptor 6 with the given flags, and
  // program object 7 as /FontFile. Flags 32 is the Nonsymbolic bit and 4 the Symbolic bit.
  auto embedded = [](const std::string& font_extra, int flags, const std::string& program) {
    return std::vector<Object>{
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Embedded /FontDescriptor 6 0 R " +
                font_extra + " >>"},
        {6, "<< /Type /FontDescriptor /FontName /ABCDEF+Embedded /Flags " + std::to_string(flags) +
                " /FontFile 7 0 R >>"},
        {7, "", program, true}};
  };
  const std::string f1 = "<< /Font << /F1 5 0 R >> >>";
  // Wraps a hex code string in one Tj with F1 at 12 points.
  auto show = [](const std::string& hex) { return "BT /F1 12 Tf 72 700 Td <" + hex + "> Tj ET"; };
  // Traced: with the sans program, 41 27 D0 read through StandardEncoding give A, quoteright and
  // emdash. With Symbol, 61 62 41 give alpha, beta and Alpha. A symbolic font with no program and
  // no other source keeps 0x41 and 0x27 as A and ', but 0x81 falls in C1 and becomes U+FFFD. A
  // .notdef at 65 drops A, leaving only B.
  const std::vector<Case> cases = {
      // 0x27 quoteright and 0xD0 emdash in StandardEncoding, the program's own encoding here.
      {"embedded Type 1: the program's encoding", f1, show("4127D0"), embedded("", 32, sans),
       "A\u2019\u2014"},
      {"embedded symbolic Type 1: its own encoding", f1, show("616241"), embedded("", 4, symbol),
       "\u03B1\u03B2\u0391"},
      {"Differences over the program's encoding", f1, show("4127"),
       embedded("/Encoding << /Differences [ 65 /B ] >>", 32, sans), "B\u2019"},
      {"Symbol without a program", f1, show("6162"),
       {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"}}, "\u03B1\u03B2"},
      {"ZapfDingbats without a program", f1, show("2122"),
       {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"}}, "\u2701\u2702"},
      {"a non-symbolic font without a program: StandardEncoding", f1, show("4127D0"),
       {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFace >>"}}, "A\u2019\u2014"},
      {"a symbolic font that offers nothing else keeps its codes, C1 gaps aside", f1,
       show("412781"),
       {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFace /FontDescriptor 6 0 R >>"},
        {6, "<< /Type /FontDescriptor /FontName /NoSuchFace /Flags 4 >>"}},
       "A'\uFFFD"},
      {".notdef in Differences shows no character", f1, show("4142"),
       {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
            "/WinAnsiEncoding /Differences [ 65 /.notdef ] >> >>"}},
       "B"},
      // The gaps of the Symbol table and codes the program has no glyph for are no text.
      {"Symbol without a program: codes outside its table", f1, show("6193FF62"),
       {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"}}, "\u03B1\u03B2"},
      {"embedded symbolic Type 1: codes without a glyph", f1, show("6193F0FF62"),
       embedded("", 4, symbol), "\u03B1\u03B2"},
  };
  expect_text(cases);
}

TEST(FontTextSources, CodesTheEncodingLeavesEmptyShowNothing) {
  const std::string sans = urw_type1("NimbusSans-Regular.t1");
  const std::string symbol = urw_type1("StandardSymbolsPS.t1");
  KORVANE_REQUIRE_INPUT(!sans.empty() && !symbol.empty(), "Type 1 fonts of fonts-urw-base35");
  // Flags default to 32 and the program defaults to the sans font. Capturing by reference lets a
  // case pass &symbol instead.
  auto embedded = [&](const std::string& font_extra, int flags = 32,
                      const std::string* program = nullptr) {
    return std::vector<Object>{
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Embedded /FontDescriptor 6 0 R " +
                font_extra + " >>"},
        {6, "<< /Type /FontDescriptor /FontName /ABCDEF+Embedded /Flags " + std::to_string(flags) +
                " /FontFile 7 0 R >>"},
        {7, "", program != nullptr ? *program : sans, true}};
  };
  const std::string f1 = "<< /Font << /F1 5 0 R >> >>";
  // 0xE0 has no name in StandardEncoding (the program's own encoding too), though the program
  // has a glyph for U+00E0 (agrave): a reader draws nothing there.
  const std::string shown = "BT /F1 12 Tf 72 700 Td <41E042> Tj ET";
  // A one-byte codespace CMap that maps code E0 alone, to U+00E8.
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "1 beginbfchar <E0> <00E8> endbfchar\nendcmap end end\n";
  // Object 8 is appended after the three objects embedded() gives, to match the /ToUnicode 8 0 R
  // reference.
  std::vector<Object> with_to_unicode = embedded("/Encoding /StandardEncoding /ToUnicode 8 0 R");
  with_to_unicode.push_back({8, "", to_unicode, true});
  // Every case shows 41 E0 42. Where nothing names 0xE0 the result is "AB". WinAnsiEncoding names
  // it agrave, Differences at 224 (= 0xE0) name egrave, and ToUnicode maps it to U+00E8 even over
  // StandardEncoding. The last case expects a symbolic font's /StandardEncoding not to empty a
  // code that the Symbol program's own encoding fills.
  const std::vector<Case> cases = {
      {"/StandardEncoding", f1, shown, embedded("/Encoding /StandardEncoding"), "AB"},
      {"a /BaseEncoding of StandardEncoding", f1, shown,
       embedded("/Encoding << /BaseEncoding /StandardEncoding >>"), "AB"},
      {"no /Encoding: the program's own StandardEncoding", f1, shown, embedded(""), "AB"},
      {"WinAnsiEncoding names agrave there", f1, shown, embedded("/Encoding /WinAnsiEncoding"),
       "A\u00E0B"},
      {"Differences name the code", f1, shown,
       embedded("/Encoding << /BaseEncoding /StandardEncoding /Differences [ 224 /egrave ] >>"),
       "A\u00E8B"},
      {"ToUnicode gives it a value", f1, shown, with_to_unicode, "A\u00E8B"},
      {"a standard font without a program", f1, shown,
       {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /StandardEncoding >>"}},
       "AB"},
      // A symbolic program is reached through its own encoding alone, not by the code taken
      // for a character.
      {"symbolic, no /Encoding", f1, shown, embedded("", 4), "AB"},
      {"symbolic, /StandardEncoding", f1, shown, embedded("/Encoding /StandardEncoding", 4), "AB"},
      {"symbolic, Differences name the code", f1, shown,
       embedded("/Encoding << /Differences [ 224 /egrave ] >>", 4), "A\u00E8B"},
      {"symbolic, WinAnsiEncoding names agrave there", f1, shown,
       embedded("/Encoding /WinAnsiEncoding", 4), "A\u00E0B"},
      {"symbolic standard font without a program", f1, shown,
       {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>"},
        {6, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 4 >>"}},
       "AB"},
      // Symbol's own encoding has lozenge at 0xE0, where StandardEncoding has nothing.
      {"symbolic, /StandardEncoding over a program with another encoding", f1, shown,
       embedded("/Encoding /StandardEncoding", 4, &symbol), "A\u25CAB"},
  };
  expect_text(cases);
}

// An embedded TrueType program is another matter: readers find the glyph of such a code through
// the program's own character map, by the code.
TEST(FontTextSources, EmbeddedTrueTypeDrawsCodesItsEncodingLeavesEmpty) {
  // The font must be present before its bytes are read.
  KORVANE_REQUIRE_DEJAVU();
  const std::vector<unsigned char> program =
      korvane_test::read_file_bytes(korvane_test::dejavu_file("DejaVuSans.ttf"));
  // After the requirement passes, an unreadable file fails the test here instead of yielding a
  // wrong text comparison.
  ASSERT_FALSE(program.empty());
  // Unlike the Type 1 cases above, code E0 under StandardEncoding is expected to give agrave here,
  // found through the program's character map.
  const std::vector<Case> cases = {
      {"TrueType with StandardEncoding", "<< /Font << /F1 5 0 R >> >>",
       "BT /F1 12 Tf 72 700 Td <41E042> Tj ET",
       {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FontDescriptor 6 0 R "
            "/Encoding /StandardEncoding >>"},
        {6, "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontFile2 7 0 R >>"},
        {7, "", std::string(program.begin(), program.end()), true}},
       "A\u00E0B"},
  };
  expect_text(cases);
}

// A symbolic TrueType program whose only table is a Macintosh Roman one draws the glyph of each
// code's Mac OS Roman place: from 0x80 its characters are those of Mac OS Roman, never C1
// controls or Windows-1252 characters.
TEST(FontTextSources, SymbolicTrueTypeWithOnlyAMacintoshTable) {
  const std::vector<unsigned char> program = korvane_test::read_font_fixture("mac_roman_unnamed.ttf");
  ASSERT_FALSE(program.empty());
  // The fixture program is shared by every case, and only the /Encoding text and the descriptor
  // flags change.
  auto font = [&](const std::string& encoding, int flags) {
    return std::vector<Object>{
        {5, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Mac /FontDescriptor 6 0 R " +
                encoding + " >>"},
        {6, "<< /Type /FontDescriptor /FontName /ABCDEF+Mac /Flags " + std::to_string(flags) +
                " /FontFile2 7 0 R >>"},
        {7, "", std::string(program.begin(), program.end()), true}};
  };
  const std::string f1 = "<< /Font << /F1 5 0 R >> >>";
  // Codes 41 8E 8F 90 97 D1 are expected as A, é, è, ê, ó and em dash.
  const std::string shown = "BT /F1 12 Tf 72 700 Td <418E8F9097D1> Tj ET";
  // Both the symbolic and the non-symbolic flags must give the same Mac OS Roman reading.
  const std::vector<Case> cases = {
      {"symbolic, no /Encoding", f1, shown, font("", 4), "A\u00E9\u00E8\u00EA\u00F3\u2014"},
      {"non-symbolic, no /Encoding", f1, shown, font("", 32), "A\u00E9\u00E8\u00EA\u00F3\u2014"},
  };
  expect_text(cases);
}

TEST(FontTextSources, HexByteNamesOverAProgramWithItsOwnEncoding) {
  // The CFF program's own encoding puts A at 0x41, G41 at 0x35 and G42 at 0x36.
  const std::vector<unsigned char> cff = korvane_test::read_font_fixture("ghex_encoded.cff");
  ASSERT_FALSE(cff.empty());
  // The CFF program is embedded as /FontFile3 with /Subtype /Type1C in the stream dictionary.
  auto font = [&](const std::string& encoding) {
    return std::vector<Object>{
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+GHex /FontDescriptor 6 0 R " +
                encoding + " >>"},
        {6, "<< /Type /FontDescriptor /FontName /ABCDEF+GHex /Flags 32 /FontFile3 7 0 R >>"},
        {7, "/Subtype /Type1C", std::string(cff.begin(), cff.end()), true}};
  };
  const std::string f1 = "<< /Font << /F1 5 0 R >> >>";
  auto show = [](const std::string& hex) { return "BT /F1 12 Tf 72 700 Td <" + hex + "> Tj ET"; };
  // In each case the text comes from the Differences name, read as G plus a hex byte (G42 is 0x42,
  // giving B), and never from the glyph the program places at that code. Codes that Differences
  // leave unnamed, like 0x41 in the last case, follow the program's encoding.
  const std::vector<Case> cases = {
      {"the name, not the program's A at the code", f1, show("41"),
       font("/Encoding << /Differences [ 65 /G42 ] >>"), "B"},
      {"the name, not the program's code of that glyph", f1, show("61"),
       font("/Encoding << /Differences [ 97 /G41 ] >>"), "A"},
      {"over a base encoding", f1, show("6162"),
       font("/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 97 /G42 /G41 ] >>"),
       "BA"},
      {"codes without a name keep the program's encoding", f1, show("41"),
       font("/Encoding << /Differences [ 97 /G42 ] >>"), "A"},
  };
  expect_text(cases);
}

// "/GS1 gs" with << /Font [5 0 R 12] >> selects the font as "/F1 12 Tf" would. Here F1 is
// Helvetica that reads H as X, and the graphics states set plain Helvetica (object 5).
TEST(FontTextSources, FontsSetThroughGraphicsStates) {
  // H is renamed X, so the output shows which font drew each H: X means F1, and H means plain
  // Helvetica from object 5.
  const std::string x_for_h =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [ 72 /X ] "
      ">> >>";
  const std::string form_dict = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] ";
  const std::vector<Object> objects = {{5, kHelvetica}, {6, x_for_h}};
  // with() takes its argument by value and puts objects 5 and 6 in front, so every case can
  // reference both fonts.
  auto with = [&](std::vector<Object> more) {
    more.insert(more.begin(), objects.begin(), objects.end());
    return more;
  };
  // GS1 is inline with a [font size] array. GS2 is a reference to object 7. GS3 has no /Font.
  // GS4's /Font is itself a reference to the array in object 8.
  const std::string states =
      "/ExtGState << /GS1 << /Type /ExtGState /Font [5 0 R 12] >> /GS2 7 0 R /GS3 << /CA 0.5 >> "
      "/GS4 << /Font 8 0 R >> >>";
  // Object 7 also sets a line width, and the two arrays give sizes 20 and 9, so the test exercises
  // arrays whose size differs from the Tf size.
  const std::vector<Object> state_objects = with(
      {{7, "<< /LW 2 /Font [5 0 R 20] >>"}, {8, "[5 0 R 9]"}});
  const std::string both = "<< /Font << /F1 6 0 R >> " + states + " >>";
  // Traced: in "Q restores", q then GS1 draws plain H, and after Q the saved F1 draws X, giving
  // "HX". /F#6fnt decodes to /Font (#6f is o), so GS5 and GS6 both select plain Helvetica, giving
  // "HH". The last form has no /Resources of its own, and the case expects GS1 to be found in the
  // page's.
  const std::vector<Case> cases = {
      {"no /Font resources at all", "<< " + states + " >>", "BT /GS1 gs 72 700 Td (Hi) Tj ET",
       state_objects, "Hi"},
      {"graphics state and font array by reference", "<< " + states + " >>",
       "BT /GS2 gs 72 700 Td (Hi) Tj /GS4 gs (Ho) Tj ET", state_objects, "HiHo"},
      {"beside a resource font", both, "BT /F1 12 Tf 72 700 Td (H) Tj /GS1 gs (H) Tj ET",
       state_objects, "XH"},
      {"Tf after it wins", both, "BT /GS1 gs /F1 12 Tf 72 700 Td (H) Tj ET", state_objects, "X"},
      {"a state without /Font keeps the font", both,
       "BT /F1 12 Tf /GS3 gs 72 700 Td (H) Tj ET", state_objects, "X"},
      {"Q restores the font before it", both,
       "BT /F1 12 Tf 72 700 Td q /GS1 gs (H) Tj Q (H) Tj ET", state_objects, "HX"},
      {"a form's own graphics state", "<< /Font << /F1 6 0 R >> /XObject << /Fm 9 0 R >> >>",
       "/Fm Do",
       with({{9, form_dict + "/Resources << /ExtGState << /G << /Font [5 0 R 12] >> >> >>",
              "BT /G gs 72 600 Td (Hi) Tj ET", true}}),
       "Hi"},
      // Keys are read by their decoded names, and a repeated key by its last entry.
      {"an escaped /Font key", "<< /Font << /F1 6 0 R >> /ExtGState << /GS5 << /F#6fnt [5 0 R "
       "12] >> /GS6 10 0 R >> >>",
       "BT /F1 12 Tf 72 700 Td /GS5 gs (H) Tj /GS6 gs (H) Tj ET",
       with({{10, "<< /F#6Fnt [5 0 R 12] >>"}}), "HH"},
      {"the last of a repeated /Font", "<< /ExtGState << /GS1 << /Font [6 0 R 12] /Font [5 0 R "
       "12] >> >> >>", "BT /GS1 gs 72 700 Td (H) Tj ET", objects, "H"},
      {"the last of a state named twice", "<< /ExtGState << /GS1 10 0 R /GS1 << /Font [5 0 R "
       "12] >> >> >>", "BT /GS1 gs 72 700 Td (H) Tj ET", with({{10, "<< /Font [6 0 R 12] >>"}}),
       "H"},
      {"a form drawn with the page's graphics states",
       "<< /Font << /F1 6 0 R >> " + states + " /XObject << /Fm 9 0 R >> >>", "/Fm Do",
       with({{7, "<< /Font [5 0 R 20] >>"}, {8, "[5 0 R 9]"},
             {9, form_dict, "BT /GS1 gs 72 600 Td (Hi) Tj ET", true}}),
       "Hi"},
  };
  expect_text(cases);
}

// The font of a graphics state is measured with its own widths and the size the state gives.
TEST(FontTextSources, GraphicsStateFontsAreMeasured) {
  // No /Font resource exists; the only font on the page comes from GS1 at size 20.
  auto doc = page_doc("<< /ExtGState << /GS1 << /Font [5 0 R 20] >> >> >>",
                      "BT /GS1 gs 100 700 Td (WW) Tj ET", {{5, kHelvetica}});
  std::vector<float> origins;
  for (const auto& ch : drawn_chars(doc)) {
    // Only the x origin is kept, because both characters sit on the same baseline.
    origins.push_back(ch.origin[0]);
    EXPECT_FLOAT_EQ(ch.size, 20);
  }
  // W is 0.944 em wide in Helvetica.
  ASSERT_EQ(origins.size(), 2u);
  // 0.944 × 20 = 18.88, so the second W must start 18.88 units after the first, within 0.01.
  EXPECT_NEAR(origins[1] - origins[0], 0.944f * 20, 0.01f);
  // The font maps hold it under a key that no resource name can take.
  const auto widths = doc->get_page_font_width_map(0);
  // The font still appears in the maps once, even though no resource name refers to it.
  ASSERT_EQ(widths.size(), 1u);
  EXPECT_NE(widths.begin()->first.find(' '), std::string::npos);
}

TEST(FontTextSources, FontsOutsideThePageResources) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The parent Pages node carries its own /Font with F2 (H read as X) and F1 (H read as Y).
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F2 6 0 R "
                  "/F1 7 0 R >> >> >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                  "<< /F1 5 0 R >> >> /Contents 4 0 R >>");
  // F1 and F2 each draw "Hi", and F9 is named in no resource dictionary.
  b.add_stream(4, "", to_bytes("BT /F1 12 Tf 72 700 Td (Hi) Tj /F2 12 Tf (Hi) Tj "
                               "/F9 12 Tf (A') Tj ET"));
  // The dictionary is left open, and each add_object call below closes it after its own encoding.
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica ";
  b.add_object(5, helvetica + ">>");
  // The parent's F2 is found; the parent's F1 does not replace the page's own.
  b.add_object(6, helvetica + "/Encoding << /Differences [ 72 /X ] >> >>");
  b.add_object(7, helvetica + "/Encoding << /Differences [ 72 /Y ] >> >>");
  b.set_root(1);
  b.write_xref_table();
  // F9 is nowhere: its bytes read as StandardEncoding (0x27 is quoteright there).
  EXPECT_EQ(page_chars(KorPdfDocument::open_from_memory(b.bytes())), "HiXiA\u2019");
}

TEST(FontTextSources, DifferencesNames) {
  const std::string f1 = "<< /Font << /F1 5 0 R >> >>";
  auto show = [](const std::string& hex) { return "BT /F1 12 Tf 72 700 Td <" + hex + "> Tj ET"; };
  auto font = [](const std::string& base, const std::string& differences) {
    return std::vector<Object>{{5, "<< /Type /Font /Subtype /Type1 /BaseFont /" + base +
                                       " /Encoding << /Differences [ " + differences + " ] >> >>"}};
  };
  // Traced: 65 f_f gives "ff", 66 T_h "Th", 67 f_t "ft", 68 f_f_i "ffi", 69 uni0041_uni0042 "AB",
  // and 70 T_h.alt drops its suffix to give "Th". For 71 a_nosuch the result is plain G, i.e. code
  // 0x47 read as if unnamed. In the second case G93 gives U+201C, GED gives í, G81 (no
  // Windows-1252 character) gives U+FFFD, and G41 gives A.
  const std::vector<Case> cases = {
      {"ligature names give their parts", f1, show("41424344454647"),
       font("Helvetica", "65 /f_f /T_h /f_t /f_f_i /uni0041_uni0042 /T_h.alt /a_nosuch"),
       "ffThftffiABThG"},
      {"G and two hex digits: the Windows-1252 byte", f1, show("93ED8141"),
       font("NoSuchFace", "147 /G93 237 /GED 129 /G81 65 /G41"), "\u201C\u00ED\uFFFDA"},
  };
  expect_text(cases);
}

}  // namespace

namespace predefined {

// encoding is spliced in raw, so it can be a predefined CMap name such as /H or a reference such
// as "6 0 R". extra is placed inside the inline CIDFontType0 dictionary, for entries like /DW and
// /W.
std::string type0(const std::string& encoding, const std::string& ordering,
                  const std::string& extra = "") {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding " + encoding +
         " /DescendantFonts [ << /Type /Font /Subtype /CIDFontType0 /BaseFont /Cid "
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering + ") /Supplement 0 >> " +
         extra + " >> ] >>";
}

// The body is wrapped in the begincmap and endcmap lines of a CMap program. The result is used
// both as an embedded /Encoding and as a /ToUnicode stream.
std::string cid_cmap(const std::string& body) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + body +
         "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

}  // namespace predefined

TEST(FontTextSources, CodesThroughTheEncodingCMap) {
  using predefined::cid_cmap;
  using predefined::type0;
  const std::string f1 = "<< /Font << /F1 5 0 R >> >>";
  auto show = [](const std::string& hex) { return "BT /F1 12 Tf 72 700 Td <" + hex + "> Tj ET"; };
  // Traced: 90ms-RKSJ-H mixes code lengths, so 82A0 (two bytes), 41 (one) and 838B (two) give あ, A
  // and ル. The cidrange maps 0100 to 0102 onto CIDs 34 to 36, so 0100 gives A and 0102 gives C. A
  // ToUnicode mapping of 3042 to 0058 overrides what the encoding CMap would give, producing X.
  const std::vector<Case> cases = {
      {"UniJIS-UCS2-H", f1, show("304230443046"), {{5, type0("/UniJIS-UCS2-H", "Japan1")}},
       "\u3042\u3044\u3046"},
      {"90ms-RKSJ-H: one- and two-byte codes", f1, show("82A041838B"),
       {{5, type0("/90ms-RKSJ-H", "Japan1")}}, "\u3042A\u30EB"},
      {"H (JIS X 0208)", f1, show("24222424"), {{5, type0("/H", "Japan1")}}, "\u3042\u3044"},
      {"GBK-EUC-H", f1, show("D6D0CEC4"), {{5, type0("/GBK-EUC-H", "GB1")}}, "\u4E2D\u6587"},
      {"UniGB-UTF16-H", f1, show("4E2D6587"), {{5, type0("/UniGB-UTF16-H", "GB1")}},
       "\u4E2D\u6587"},
      {"UniKS-UCS2-H", f1, show("D55CAE00"), {{5, type0("/UniKS-UCS2-H", "Korea1")}},
       "\uD55C\uAE00"},
      {"an embedded CMap with a cidrange", f1, show("01000102"),
       {{5, type0("6 0 R", "Japan1")},
        {6, "/Type /CMap", cid_cmap("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                    "1 begincidrange <0100> <0102> 34 endcidrange"), true}},
       "AC"},
      {"an embedded CMap that uses a predefined one", f1, show("3042"),
       {{5, type0("6 0 R", "Japan1")},
        {6, "/Type /CMap", cid_cmap("/UniJIS-UCS2-H usecmap"), true}},
       "\u3042"},
      {"ToUnicode still wins", f1, show("3042"),
       {{5, "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /UniJIS-UCS2-H "
            "/ToUnicode 6 0 R /DescendantFonts [ 7 0 R ] >>"},
        {6, "", cid_cmap("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                         "1 beginbfchar <3042> <0058> endbfchar"), true},
        {7, "<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Japan1) >> >>"}},
       "X"},
  };
  expect_text(cases);
}

TEST(FontTextSources, WidthsByCidThroughTheEncodingCMap) {
  // CID 843 is あ in Adobe-Japan1, shown as code 0x3042 through UniJIS-UCS2-H.
  auto doc = page_doc("<< /Font << /F1 5 0 R >> >>", "",
                      {{5, predefined::type0("/UniJIS-UCS2-H", "Japan1",
                                             "/DW 1000 /W [ 843 [ 700 ] ]")}});
  // The width map is keyed by the shown code, not by the CID the encoding CMap reaches.
  const auto widths = doc->get_page_font_width_map(0).at("F1");
  // The 700 that /W gives CID 843 reaches code 0x3042 as 700/1000 = 0.7.
  EXPECT_FLOAT_EQ(widths->at(0x3042), 0.7f);
  // No entry is keyed by the CID itself.
  EXPECT_EQ(widths->count(843), 0u);
  // The default width /DW 1000 is stored under key -1 as 1.0.
  EXPECT_FLOAT_EQ(widths->at(-1), 1.0f);
  // The codespace and the code length come from the predefined CMap; this font gives no codespace
  // of its own.
  const auto codespace = doc->get_page_font_codespace_map(0).at("F1");
  ASSERT_TRUE(codespace);
  EXPECT_FALSE(codespace->empty());
  // Codes under UniJIS-UCS2-H are read two bytes at a time.
  EXPECT_EQ(doc->get_page_font_code_bytes_map(0).at("F1"), 2);
}
