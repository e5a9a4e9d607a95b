/*
 * Builds small one-page documents from numbered fixture objects and checks the code-to-Unicode map
 * reported for the font named F1. The cases cover ToUnicode streams and how their unusable values
 * are replaced, base encodings and Differences, the symbolic flag, CID collections and glyph data
 * read from embedded font programs. font_map and expect_entries carry every table-driven case: the
 * first reads page 0's maps from a fresh document, and the second compares each listed code with
 * the result. Later tests call the lower-level helpers directly and check that one map is shared
 * per font object.
 */
#include "fonts/code_to_unicode_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "cmap/predefined_cmaps.h"
#include "fonts/base_encodings.h"
#include "fonts/font_differences.h"
#include "fonts/font_string_values.h"
#include "fonts/type3_fonts.h"
#include "support/font_files.h"
#include "support/font_fixtures.h"
#include "support/pdf_builder.h"

namespace KorExtract {
namespace {

using korvane_test::FixtureObject;

// One bfchar section; entries are separated by newlines.
std::string tounicode_cmap(const std::string& bfchars) {
  // Each bfchar line is one entry, so the count written into the CMap header is one more than the
  // newlines. A single entry with no newline gives 1, and the seven-line map below gives 7.
  const size_t entries = 1 + std::count(bfchars.begin(), bfchars.end(), '\n');
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
         "1 begincodespacerange <00> <FF> endcodespacerange\n" +
         std::to_string(entries) + " beginbfchar\n" + bfchars + "\nendbfchar\nendcmap end end\n";
}

std::string font_file(const std::string& name) {
  const std::vector<unsigned char> bytes = korvane_test::read_font_fixture(name);
  // A missing fixture fails the current test but still returns an empty string, so the case runs
  // on with no program bytes.
  EXPECT_FALSE(bytes.empty()) << name;
  return std::string(bytes.begin(), bytes.end());
}

// The map of font object 5 on the one page of a document made of `objects`.
CodeToUnicodeMap font_map(const std::vector<FixtureObject>& objects) {
  auto doc = korvane_test::one_font_doc(objects);
  const PageFontUnicodeMaps maps = doc->get_page_font_unicode_map(0);
  const auto it = maps.find("F1");
  // A page without F1, or an F1 whose map pointer is null, yields an empty map, which
  // expect_entries reads as no entry for any code.
  if (it == maps.end() || !it->second) return {};
  return *it->second;
}

// One expected entry: an empty vector means that the code has no entry.
struct Entry {
  int code;
  std::vector<int> values;
};

void expect_entries(const CodeToUnicodeMap& map, const std::vector<Entry>& entries,
                    const std::string& what) {
  for (const Entry& e : entries) {
    const auto it = map.find(e.code);
    // A missing code compares as an empty vector, so {} cannot tell a missing code from one
    // present with no values; tests that need the difference use count instead.
    EXPECT_EQ(it == map.end() ? std::vector<int>{} : it->second, e.values)
        << what << ", code " << e.code;
  }
}

// The dictionary is left open so each case appends its own keys and the closing >>. It sets no
// Flags, so the font counts as non-symbolic.
const char* const kSimpleFont = "<< /Type /Font /Subtype /TrueType /BaseFont /Plain ";

TEST(CodeToUnicodeMaps, ToUnicodeAndEncodings) {
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    std::vector<Entry> entries;
  };
  // The seven entries are chosen so each cleaning rule meets one: a C1 value, an unassigned value,
  // a two-value entry ending in a control code, tab, line feed, U+0000 and U+FFFD.
  const std::string cmap = tounicode_cmap("<41> <0093>\n<42> <0081>\n<05> <00410007>\n"
                                          "<09> <0009>\n<0A> <000A>\n<0B> <0000>\n<43> <FFFD>");
  // A value that Windows-1252 leaves unassigned (U+0081) is no text; codes the ToUnicode
  // leaves open or unusable take StandardEncoding's values, the font being non-symbolic.
  const std::vector<Entry> cleaned = {
      {0x41, {0x201C}}, {0x42, {0x42}}, {5, {}}, {9, {9}}, {10, {10}}, {11, {}},
      {0x43, {0x43}}, {0x44, {0x44}}};
  // Traced against cleaned: 0x41's U+0093 comes out as the Windows-1252 reading U+201C, and 0x42's
  // unassigned U+0081 is dropped so StandardEncoding gives 0x42. Code 5's pair and code 11's
  // U+0000 leave no entry. 0x43's U+FFFD and the absent 0x44 both take StandardEncoding's value,
  // while tab and line feed stay.
  const Case cases[] = {
      {"ToUnicode stream, cleaned, StandardEncoding beneath",
       {{5, std::string(kSimpleFont) + "/ToUnicode 6 0 R >>"}, {6, "", true, cmap}},
       cleaned},
      {"compressed ToUnicode stream",
       {{5, std::string(kSimpleFont) + "/ToUnicode 6 0 R >>"}, {6, "", true, cmap, true}},
       cleaned},
      {"undecodable filter over plain CMap text",
       {{5, std::string(kSimpleFont) + "/ToUnicode 6 0 R >>"},
        {6, "/Filter /DCTDecode", true, cmap}},
       cleaned},
      {"ToUnicode beats Differences",
       {{5, std::string(kSimpleFont) +
                "/ToUnicode 6 0 R /Encoding << /Differences [ 65 /A ] >> >>"},
        {6, "", true, tounicode_cmap("<41> <0058>")}},
       {{65, {0x58}}}},
      {"no encoding, not symbolic: StandardEncoding",
       {{5, std::string(kSimpleFont) + ">>"}},
       {{0, {}}, {0x41, {0x41}}, {0x27, {0x2019}}, {0xD0, {0x2014}}, {255, {}}, {256, {}}}},
      {"no encoding, symbolic: the identity on 0..255 but the C1 codes Windows-1252 leaves open",
       {{5, std::string(kSimpleFont) + "/FontDescriptor << /Flags 4 >> >>"}},
       {{0, {0}}, {0x27, {0x27}}, {0x80, {0x80}}, {0x81, {}}, {0x9D, {}}, {255, {255}}}},
      {"MacRoman: unnamed codes have no entry",
       {{5, std::string(kSimpleFont) + "/Encoding /MacRomanEncoding >>"}},
       {{0x8A, {0xE4}}, {5, {}}, {0x41, {0x41}}}},
      {"WinAnsi base with Differences",
       {{5, std::string(kSimpleFont) + "/Encoding << /BaseEncoding /WinAnsiEncoding "
                                        "/Differences [ 128 /Euro /bullet 200 /Aacute ] >> >>"}},
       {{128, {0x20AC}}, {129, {0x2022}}, {200, {0xC1}}, {0xE9, {0xE9}}, {0x41, {0x41}}}},
      {"encoding object with its base name in the body",
       {{5, std::string(kSimpleFont) + "/Encoding 6 0 R >>"},
        {6, "<< /Type /Encoding /Differences [ 66 /Euro ] /BaseEncoding /MacRomanEncoding >>"}},
       {{66, {0x20AC}}, {0x8A, {0xE4}}}},
      {"Differences by glyph-name convention over StandardEncoding",
       {{5, std::string(kSimpleFont) + "/Encoding << /Differences [ 65 /g123 66 /nosuch ] >> >>"}},
       {{65, {0x7B}}, {66, {66}}}},
      {"Type3: U+FFFD becomes ASCII when every code has an entry",
       {{5, "<< /Type /Font /Subtype /Type3 /ToUnicode 6 0 R >>"},
        {6, "", true, tounicode_cmap("<41> <FFFD>\n<C8> <FFFD>")}},
       {{0x41, {0x41}}, {0xC8, {0xFFFD}}}},
  };
  // Each case builds a fresh document through font_map, so no cached map carries over. In the
  // Type3 case 0x41 is printable ASCII and becomes itself, while 0xC8 keeps U+FFFD.
  for (const Case& c : cases) expect_entries(font_map(c.objects), c.entries, c.what);
}

// A ToUnicode stream whose Flate data is cut short keeps the entries it holds before the cut,
// as other readers read them (its compressed bytes are no CMap).
TEST(CodeToUnicodeMaps, ToUnicodeCutShortKeepsItsEntries) {
  std::string bfchars;
  // Forty entries map codes 0x41 to 0x68 to U+03B1 plus their distance from 0x41. Only the first
  // line has no leading newline, so tounicode_cmap counts exactly 40.
  for (int code = 0x41; code < 0x41 + 40; ++code) {
    char line[32];
    std::snprintf(line, sizeof line, "%s<%02X> <%04X>", bfchars.empty() ? "" : "\n", code,
                  0x3B1 + code - 0x41);
    bfchars += line;
  }
  const std::vector<uint8_t> full =
      korvane_test::flate_encode(korvane_test::to_bytes(tounicode_cmap(bfchars)));
  // Dropping the last 12 compressed bytes cuts the Flate data before its end. Only codes near the
  // start are checked.
  const std::string cut(full.begin(), full.end() - 12);
  const CodeToUnicodeMap map =
      font_map({{5, std::string(kSimpleFont) + "/ToUnicode 6 0 R >>"},
                {6, "/Filter /FlateDecode", true, cut}});
  // 0x50 is 15 past 0x41, so its value is 0x3B1 + 15 = 0x3C0.
  expect_entries(map, {{0x41, {0x3B1}}, {0x42, {0x3B2}}, {0x50, {0x3C0}}}, "cut short");
}

TEST(CodeToUnicodeMaps, CompositeFonts) {
  // The Adobe-Japan1 map loaded by name is the reference: a collection case must match its size
  // and its first entry.
  const CodeToUnicodeMap& japan = load_collection_unicode_cmap("Adobe-Japan1");
  ASSERT_FALSE(japan.empty());
  const auto sample = japan.begin();
  const std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H "
      "/DescendantFonts [ 6 0 R ] ";
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    bool collection;  // the map is the Adobe-Japan1 map
  };
  // The second case reaches CIDSystemInfo through a reference, pads the Registry string with
  // spaces and writes Ordering as a hex string. It must still resolve to the same collection.
  const Case cases[] = {
      {"collection from CIDSystemInfo",
       {{5, type0 + ">>"},
        {6, "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
            "/Supplement 6 >> >>"}},
       true},
      {"names, trimmed strings and hex strings all give the collection",
       {{5, type0 + ">>"},
        {6, "<< /Subtype /CIDFontType0 /CIDSystemInfo 7 0 R >>"},
        {7, "<< /Registry ( Adobe ) /Ordering <4A6170616E31> >>"}},
       true},
      {"no ordering: no map",
       {{5, type0 + ">>"}, {6, "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry /Adobe >> >>"}},
       false},
      {"a ToUnicode stream wins: the collection is not read",
       {{5, type0 + "/ToUnicode 7 0 R >>"},
        {6, "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>"},
        {7, "", true, tounicode_cmap("<41> <0042>")}},
       false},
  };
  for (const Case& c : cases) {
    const CodeToUnicodeMap map = font_map(c.objects);
    if (c.collection) {
      EXPECT_EQ(map.size(), japan.size()) << c.what;
      expect_entries(map, {{sample->first, sample->second}}, c.what);
    } else {
      // At most one entry is allowed: the ToUnicode case holds exactly one code, and the other
      // cases hold none.
      EXPECT_LE(map.size(), 1u) << c.what;
    }
  }
}

// charmaps.ttf glyphs: 1 A (U+0041, U+0391), 2 Alpha (Macintosh 0xC1 only), 3 g0x7 (a bar,
// no usable name), 4 uni0042 (U+0042), 5 gx1 (a bar at U+0001). A bar reads as nothing: l, I
// and | are all that shape.
TEST(CodeToUnicodeMaps, FontPrograms) {
  const std::string program = font_file("charmaps.ttf");
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /Prog /FontFile2 9 0 R >>";
  const std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /Prog /Encoding /Identity-H "
      "/DescendantFonts [ 6 0 R ] >>";
  struct Case {
    const char* what;
    std::vector<FixtureObject> objects;
    std::vector<Entry> entries;
  };
  // With no CIDToGIDMap, CIDs 3 and 5 are bars and CID 6 lies past the six glyphs, so they get no
  // entry. In the seven-byte map each CID takes two big-endian bytes: CID 0 goes to glyph 4
  // (U+0042), CID 1 to glyph 1 and CID 2 to glyph 2. The lone trailing byte leaves CID 3 without a
  // glyph.
  const Case cases[] = {
      {"simple font: codes the encoding leaves open come from the program",
       {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Prog /FontDescriptor 8 0 R "
            "/Encoding << /BaseEncoding /StandardEncoding /Differences [ 5 /g0x7 ] >> >>"},
        {8, descriptor},
        {9, "", true, program, true}},
       {{0x41, {0x41}}, {1, {}}, {5, {}}, {2, {}}}},
      {"composite font, no CIDToGIDMap: CIDs are glyph indexes",
       {{5, type0},
        {6, "<< /Subtype /CIDFontType2 /BaseFont /Prog /FontDescriptor 8 0 R >>"},
        {8, descriptor},
        {9, "", true, program}},
       {{0, {}}, {1, {0x41}}, {2, {0x391}}, {3, {}}, {4, {0x42}}, {5, {}}, {6, {}}}},
      {"composite font, CIDToGIDMap stream of seven bytes",
       {{5, type0},
        {6, "<< /Subtype /CIDFontType2 /FontDescriptor 8 0 R /CIDToGIDMap 7 0 R >>"},
        {7, "", true, std::string("\x00\x04\x00\x01\x00\x02\xFF", 7)},
        {8, descriptor},
        {9, "", true, program}},
       {{0, {0x42}}, {1, {0x41}}, {2, {0x391}}, {3, {}}}},
      {"composite font, another CIDToGIDMap name: nothing is tried",
       {{5, type0},
        {6, "<< /Subtype /CIDFontType2 /FontDescriptor 8 0 R /CIDToGIDMap /Other >>"},
        {8, descriptor},
        {9, "", true, program}},
       {{1, {}}}},
      {"a broken program gives nothing from the program",
       {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /Prog /FontDescriptor 8 0 R "
            "/Encoding /StandardEncoding >>"},
        {8, descriptor},
        {9, "", true, program.substr(0, 300)}},
       {{0x41, {0x41}}, {1, {}}}},
  };
  for (const Case& c : cases) expect_entries(font_map(c.objects), c.entries, c.what);
}

// Names that stand for glyph indexes, and symbolic fonts whose program lacks a code's glyph.
TEST(CodeToUnicodeMaps, ProgramsBeforeNames) {
  // Flags 32 leaves the symbolic bit clear, unlike the Flags 4 descriptor further down.
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /Prog /Flags 32 /FontFile2 9 0 R >>";
  // With Differences 65 /g4 /g1 /g40 over charmaps.ttf, 65 takes glyph 4's U+0042 and 66 takes
  // glyph 1's U+0041. 67 falls back to its digits, value 40, because no glyph 40 exists among six.
  auto font = [&](const std::string& program, const std::string& differences) {
    return std::vector<FixtureObject>{
        {5, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Prog /FontDescriptor 8 0 R "
            "/Encoding << /Differences [ " + differences + " ] >> >>"},
        {8, descriptor},
        {9, "", true, font_file(program), true}};
  };
  // charmaps.ttf: glyph 1 is U+0041, glyph 4 U+0042, six glyphs in all.
  expect_entries(font_map(font("charmaps.ttf", "65 /g4 /g1 /g40")),
                 {{65, {0x42}}, {66, {0x41}}, {67, {40}}}, "named program");
  // g1 still resolves through the glyph index when the program carries no glyph names.
  expect_entries(font_map(font("charmaps_unnamed.ttf", "65 /g1")), {{65, {0x41}}},
                 "program without glyph names");
  // Without a program of its own the digits are the value, as before.
  expect_entries(font_map({{5, std::string(kSimpleFont) + "/Encoding << /Differences [ 65 /g66 ] >> >>"}}),
                 {{65, {66}}}, "no program");

  // The font is symbolic, has charmaps.ttf embedded and has no Encoding. Codes whose character the
  // program holds read as that character, and the others stay present with empty values. In the
  // programless symbolic case above, 0x80 reads as 0x80 instead.
  const CodeToUnicodeMap symbolic = font_map(
      {{5, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Prog /FontDescriptor 8 0 R >>"},
       {8, "<< /Type /FontDescriptor /FontName /Prog /Flags 4 /FontFile2 9 0 R >>"},
       {9, "", true, font_file("charmaps.ttf"), true}});
  expect_entries(symbolic, {{0x41, {0x41}}, {0x42, {0x42}}}, "symbolic");
  for (const int code : {0x80, 0x93, 0xE0, 0xFF}) {
    // Present but empty: no glyph, no character (not U+FFFD, not the byte as Windows-1252).
    ASSERT_EQ(symbolic.count(code), 1u) << code;
    EXPECT_TRUE(symbolic.at(code).empty()) << code;
  }
}

TEST(CodeToUnicodeMaps, CacheByFontObject) {
  // Two pages share font object 5, and page 0 names it twice. The map must be built once per
  // object and handed out as the same pointer.
  auto doc = korvane_test::pages_doc(
      {"/Resources << /Font << /F1 5 0 R /F2 5 0 R >> >>", "/Resources << /Font << /G 5 0 R >> >>"},
      {{5, std::string(kSimpleFont) + ">>"}});
  // No map has been built before a page is read, so lookup by object number returns null.
  EXPECT_EQ(doc->get_font_unicode_map_by_id(5), nullptr);
  const PageFontUnicodeMaps first = doc->get_page_font_unicode_map(0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first.at("F1"), first.at("F2"));
  EXPECT_EQ(doc->get_page_font_unicode_map(1).at("G"), first.at("F1"));
  EXPECT_EQ(doc->get_font_unicode_map_by_id(5), first.at("F1"));
  // Index 2 is past the two pages and -1 lies before them; both give an empty map.
  EXPECT_TRUE(doc->get_page_font_unicode_map(2).empty());
  EXPECT_TRUE(doc->get_page_font_unicode_map(-1).empty());
}

TEST(FontDifferences, Codes) {
  struct Case {
    const char* text;
    std::map<int, std::string> names;
  };
  // A name before any number is dropped and the next lands on 0, so counting starts one below
  // zero; -2 /x /y /z likewise keeps only z. Codes above 255 are dropped, a fractional code is
  // truncated and comments are skipped. The array must follow the key directly.
  const Case cases[] = {
      {"/Differences [ /a /b /c ]", {{0, "b"}, {1, "c"}}},
      {"/Differences [ 254 /a /b /c ]", {{254, "a"}, {255, "b"}}},
      {"/Differences [ -2 /x /y /z ]", {{0, "z"}}},
      {"/Differences [ 1.5 /a ]", {{1, "a"}}},
      {"/Differences [ 32 % 99 /x\n /a ]", {{32, "a"}}},
      {"/Differences 7 0 R [ 32 /a ]", {}},  // an array elsewhere is not the value
      {"/Differences [ + /a - /b ]", {{0, "b"}}},
      {"/Differences [ 40 /a(b)/c%d<e ]", {{40, "a"}, {41, "c"}}},
      {"/Differences [ 300 /a 0 /b ] 7 /c", {{0, "b"}}},
      {"/Differences [ 9223372036854775807 /a /b 3 /c ]", {{3, "c"}}},
      {"/Differences [ 99999999999999999999999999 /a /b ]", {}},
      {"/Differences [ -9223372036854775808 /a /b ]", {}},
      {"/Differences [ -99999999999999999999999999 /a /b 2 /c", {{2, "c"}}},
      {"/Differences [ 10 /", {{10, ""}}},
      {"/Differences 10 /a", {}},
  };
  // Codes at or past the 64-bit limits name nothing until a later number starts the count over. A
  // missing ] keeps what was read, and a bare slash records an empty name.
  for (const Case& c : cases) {
    std::map<int, int> values;
    std::map<int, std::string> names;
    parse_differences(c.text, values, &names);
    EXPECT_EQ(names, c.names) << c.text;
  }
  std::map<int, int> values = {{65, 65}, {66, 66}};
  // With a null names pointer only values changes: Euro replaces 65's value, while the unknown
  // name nosuch leaves 66 as it was.
  parse_differences("/Differences [ 65 /Euro /nosuch ]", values, nullptr);
  EXPECT_EQ(values, (std::map<int, int>{{65, 0x20AC}, {66, 66}}));
}

TEST(CodeToUnicodeMaps, SmallRules) {
  // Codes 0x80 to 0x9F map to their Windows-1252 characters. Codes left unassigned there, and 0x7F
  // and 0xA0 outside that range, return 0.
  EXPECT_EQ(windows_1252_fixup(0x80), 0x20AC);
  EXPECT_EQ(windows_1252_fixup(0x99), 0x2122);
  EXPECT_EQ(windows_1252_fixup(0x9F), 0x178);
  for (int unassigned : {0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x7F, 0xA0}) {
    EXPECT_EQ(windows_1252_fixup(unassigned), 0) << unassigned;
  }

  // A leading slash, surrounding whitespace and an all-lowercase spelling are accepted. Uppercase,
  // trailing text, a doubled slash and empty text are not.
  for (const char* yes : {"Type3", " /Type3 \n", "type3"}) EXPECT_TRUE(is_type3_font_subtype(yes));
  for (const char* no : {"TYPE3", "Type3 x", "//Type3", ""}) EXPECT_FALSE(is_type3_font_subtype(no));

  // The map covers every code from 0 to 255, with U+FFFD placed in three different shapes.
  CodeToUnicodeMap full;
  for (int c = 0; c < 256; ++c) full[c] = {c};
  full[65] = {0xFFFD};
  full[66] = {0xFFFD, 0xFFFD};
  full[20] = {0xFFFD};
  CodeToUnicodeMap gap = full;
  gap.erase(200);
  // Only 65 changes: a single U+FFFD at a printable ASCII code becomes the code itself. The
  // two-value entry at 66 and the control code 20 keep U+FFFD.
  apply_type3_ascii_fallback(full);
  EXPECT_EQ(full[65], std::vector<int>{65});
  EXPECT_EQ(full[66], (std::vector<int>{0xFFFD, 0xFFFD}));
  EXPECT_EQ(full[20], std::vector<int>{0xFFFD});
  // With code 200 missing the fallback changes nothing, so 65 keeps U+FFFD.
  apply_type3_ascii_fallback(gap);
  EXPECT_EQ(gap[65], std::vector<int>{0xFFFD});

  struct Collection {
    const char* info;
    const char* name;
  };
  // Registry and Ordering may be names, escaped literal strings or hex strings. A dictionary as
  // Ordering, a missing Ordering or empty text gives an empty name.
  const Collection collections[] = {
      {"<< /Registry /Adobe /Ordering (Korea1) >>", "Adobe-Korea1"},
      {"<< /Registry <41646F6265> /Ordering (GB1) >>", "Adobe-GB1"},
      {"<< /Registry (Ad\\(o\\)be) /Ordering (X) >>", "Ad(o)be-X"},
      {"<< /Registry (Adobe) /Ordering <<>> >>", ""},
      {"<< /Registry (Adobe) >>", ""},
      {"", ""},
  };
  for (const Collection& c : collections) EXPECT_EQ(get_cid_collection_name(c.info), c.name) << c.info;

  EXPECT_EQ(identity_base_encoding().size(), 256u);
  // The encoding name is taken without a leading slash: /WinAnsiEncoding gives an empty map while
  // StandardEncoding resolves. MacExpertEncoding has no value at 0x41.
  EXPECT_TRUE(base_encoding_to_unicode_map("/WinAnsiEncoding").empty());
  EXPECT_EQ(base_encoding_to_unicode_map("StandardEncoding").at(0x27), 0x2019);
  EXPECT_EQ(base_encoding_to_unicode_map("MacExpertEncoding").count(0x41), 0u);
}

}  // namespace
}  // namespace KorExtract
