#include "fonts/freetype_data_cache.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/font_files.h"
#include "support/font_fixtures.h"

namespace KorExtract {
namespace {

using korvane_test::FixtureObject;

// metrics.ttf (tools/gen_metrics_font_fixture.py): glyphs A, B, tall reached from U+0041..43,
// char44 from U+2022, maconly from Macintosh code 0xC1.
FixtureObject metrics_program(int num) {
  const std::vector<unsigned char> ttf = korvane_test::read_font_fixture("metrics.ttf");
  EXPECT_FALSE(ttf.empty());
  return {num, "", true, std::string(ttf.begin(), ttf.end())};
}

size_t cache_size() {
  std::shared_lock<std::shared_mutex> lock(freetype_data_cache_lock);
  return freetype_data_cache.size();
}

TEST(FreetypeDataCache, CidToGidMaps) {
  struct Case {
    const char* what;
    std::string descendant;  // object 6
    std::string table;       // object 7's stream, when not empty
    bool has_map, identity;
    std::vector<uint16_t> gids;
  };
  const Case cases[] = {
      {"no entry: identity", "<< /Subtype /CIDFontType2 >>", "", true, true, {}},
      {"Identity", "<< /CIDToGIDMap /Identity >>", "", true, true, {}},
      {"another name", "<< /CIDToGIDMap /Other >>", "", false, false, {}},
      {"odd byte count", "<< /CIDToGIDMap 7 0 R >>", std::string(7, '\1'), false, false, {}},
      {"four entries", "<< /CIDToGIDMap 7 0 R >>", std::string("\0\1\0\2\1\0\xff\xff", 8), true,
       false, {1, 2, 256, 65535}},
      {"missing stream", "<< /CIDToGIDMap 9 0 R >>", "", false, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<FixtureObject> objects = {
        {5, "<< /Subtype /Type0 /DescendantFonts [6 0 R] >>"}, {6, c.descendant}};
    if (!c.table.empty()) objects.push_back({7, "", true, c.table});
    auto doc = korvane_test::one_font_doc(objects);
    const CidToGidMap m = doc->load_cid_to_gid_map(doc->read_obj(5));
    EXPECT_EQ(m.has_map, c.has_map) << c.what;
    EXPECT_EQ(m.identity, c.identity) << c.what;
    EXPECT_EQ(m.gids, c.gids) << c.what;
  }
  auto simple = korvane_test::one_font_doc({{5, "<< /Subtype /TrueType >>"}});
  EXPECT_FALSE(simple->load_cid_to_gid_map(simple->read_obj(5)).has_map);
}

TEST(FreetypeDataCache, FillsMissingCodesFromGlyphTables) {
  auto doc = korvane_test::one_font_doc(
      {{5, "<< /Subtype /TrueType /BaseFont /Metrics /FontDescriptor << /FontFile2 9 0 R >> >>"},
       metrics_program(9)});
  const KorPdfObject font = doc->read_obj(5);
  CodeToUnicodeMap map = {{0x41, {0xFFFD}}, {0x44, {0xFFFD, 0x41}}, {0x45, {0}},
                          {0x46, {}},       {0x50, {0xFFFD}},       {0x51, {0xFFFD}},
                          {0x52, {0xFFFD}}};
  const std::map<int, std::string> differences = {
      {0x41, "A"}, {0x50, "maconly"}, {0x51, "nosuchglyph"}, {0x52, "char44"}};
  doc->fill_missing_unicode_from_freetype(font, map, differences);
  // A known glyph name decides at once; char44 is found by its conventional name and valued
  // through the charmap that reaches it; [0] counts as present.
  EXPECT_EQ(map.at(0x41), std::vector<int>{0x41});
  EXPECT_EQ(map.at(0x44), std::vector<int>{0x2022});
  EXPECT_EQ(map.at(0x45), std::vector<int>{0});
  EXPECT_EQ(map.at(0x46), std::vector<int>{});
  // A /Differences name the font has: the value its charmaps give that glyph, here the Mac OS
  // Roman character of its Macintosh code 0xC1 (inverted exclamation mark).
  EXPECT_EQ(map.at(0x50), std::vector<int>{0xA1});
  EXPECT_EQ(map.at(0x51), std::vector<int>{0xFFFD});
  EXPECT_EQ(map.at(0x52), std::vector<int>{0x2022});
  EXPECT_EQ(map.count(0x42), 0u);  // no name leads to glyph B
}

TEST(FreetypeDataCache, CompositeFontsAndOneEntryPerProgram) {
  const std::string type0 = "<< /Subtype /Type0 /BaseFont /ABCDEF+Metrics /DescendantFonts [6 0 R] >>";
  const std::string cid_font = "<< /Subtype /CIDFontType2 /FontDescriptor << /FontFile2 9 0 R >> ";
  auto first = korvane_test::one_font_doc(
      {{5, type0}, {6, cid_font + ">>"}, metrics_program(9)});
  CodeToUnicodeMap identity = {{1, {0xFFFD}}, {4, {0xFFFD}}};
  first->fill_missing_unicode_from_freetype(first->read_obj(5), identity, {});
  EXPECT_EQ(identity.at(1), std::vector<int>{0x41});
  EXPECT_EQ(identity.at(4), std::vector<int>{0x2022});
  EXPECT_EQ(identity.count(0), 0u);  // glyph 0 is never taken
  EXPECT_EQ(identity.at(3), std::vector<int>{0x43});
  EXPECT_EQ(identity.count(6), 0u);  // past the glyphs

  // The same program and base name in another document, with a table: no new entry.
  const size_t entries = cache_size();
  auto second = korvane_test::one_font_doc(
      {{5, type0}, {6, cid_font + "/CIDToGIDMap 7 0 R >>"}, {7, "", true, std::string("\0\2\0\0", 4)},
       metrics_program(9)});
  CodeToUnicodeMap table;
  second->fill_missing_unicode_from_freetype(second->read_obj(5), table, {});
  EXPECT_EQ(cache_size(), entries);
  EXPECT_EQ(table.at(0), std::vector<int>{0x42});
  EXPECT_EQ(table.size(), 1u);

  // A font without program or substitute adds nothing and stores nothing.
  auto bare = korvane_test::one_font_doc({{5, "<< /Subtype /TrueType /BaseFont /NoSuchFamily >>"}});
  CodeToUnicodeMap untouched = {{0x41, {0xFFFD}}};
  bare->fill_missing_unicode_from_freetype(bare->read_obj(5), untouched, {{0x41, "nosuch"}});
  EXPECT_EQ(untouched.at(0x41), std::vector<int>{0xFFFD});
  EXPECT_EQ(cache_size(), entries);

  // A composite font without its own program: the built-in substitute's glyph numbers name
  // nothing of it.
  auto substitute = korvane_test::one_font_doc(
      {{5, "<< /Subtype /Type0 /BaseFont /Arial /DescendantFonts [6 0 R] >>"},
       {6, "<< /Subtype /CIDFontType2 /BaseFont /Arial >>"}});
  CodeToUnicodeMap open = {{0x24, {0xFFFD}}, {0x30, {0xFFFD}}};
  substitute->fill_missing_unicode_from_freetype(substitute->read_obj(5), open, {});
  EXPECT_EQ(open, (CodeToUnicodeMap{{0x24, {0xFFFD}}, {0x30, {0xFFFD}}}));
  EXPECT_EQ(cache_size(), entries);
}

TEST(FreetypeDataCache, PatchingTheCachedMap) {
  const std::string cmap = "begincmap 1 begincodespacerange <00> <FF> endcodespacerange\n"
                           "2 beginbfchar <44> <FFFD> <47> <FFFD> endbfchar endcmap";
  auto doc = korvane_test::one_font_doc(
      {{5, "<< /Subtype /TrueType /BaseFont /Metrics /ToUnicode 8 0 R "
           "/Encoding << /Differences [71 /A] >> /FontDescriptor << /Flags 4 /FontFile2 9 0 R >> >>"},
       {8, "", true, cmap}, metrics_program(9)});
  EXPECT_FALSE(doc->patch_font_unicode_map_lazily(5));  // not met by a page getter yet
  const auto before = doc->get_page_font_unicode_map(0).at("F1");
  ASSERT_EQ(before->at(0x44), std::vector<int>{0xFFFD});
  EXPECT_TRUE(doc->patch_font_unicode_map_lazily(5));
  const auto after = doc->get_page_font_unicode_map(0).at("F1");
  EXPECT_NE(after.get(), before.get());
  EXPECT_EQ(before->at(0x44), std::vector<int>{0xFFFD});  // the old map is left alone
  EXPECT_EQ(after->at(0x44), std::vector<int>{0x2022});
  EXPECT_EQ(after->at(0x47), std::vector<int>{0x41});
  EXPECT_TRUE(doc->patch_font_unicode_map_lazily(5));
  EXPECT_EQ(*doc->get_font_unicode_map_by_id(5), *after);
  EXPECT_FALSE(doc->patch_font_unicode_map_lazily(77));
}

TEST(FreetypeDataCache, KeyIsFnv1aOfProgramAndName) {
  EXPECT_EQ(freetype_data_cache_key({}, ""), 0xcbf29ce484222325ull);
  EXPECT_EQ(freetype_data_cache_key({'a'}, ""), 0xaf63dc4c8601ec8cull);
  // XOR with the name's hash: the name "a" alone cancels the offset basis.
  EXPECT_EQ(freetype_data_cache_key({}, "a"), 0xcbf29ce484222325ull ^ 0xaf63dc4c8601ec8cull);
  EXPECT_NE(freetype_data_cache_key({'a'}, "a"), freetype_data_cache_key({'a'}, "b"));
}

}  // namespace
}  // namespace KorExtract
