/*
 * Checks how a document works out, for each font on a page, the codespace ranges of its character
 * codes and how many bytes one code takes. Each case builds a document whose page names object 5
 * as font F1, together with whatever that font refers to. get_page_font_codespace_map has an entry
 * only for composite fonts, and that entry may be an empty list. get_page_font_code_bytes_map has
 * an entry for every font name, even when the object is absent. The second test shows that both
 * results are cached per font object, so a later page reuses them after the objects are gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/derived_value_caches.h"
#include "pdf/document.h"
#include "support/font_fixtures.h"

namespace KorExtract {
namespace {

using korvane_test::codespace_cmap;
using korvane_test::FixtureObject;
using korvane_test::one_font_doc;
using Ranges = std::vector<KorCodeSpaceRange>;

TEST(CodespaceMaps, FontKinds) {
  // has_list says whether F1 appears in the codespace map at all. Each expected range is {byte
  // length, low code, high code}, and bytes is the code length the bytes map must give.
  struct Case {
    const char* name;
    std::vector<FixtureObject> objects;  // font 5 and what it refers to
    bool has_list;
    Ranges ranges;
    // Simple fonts always take 1 byte. Composite fonts take the longest range length but never
    // less than 2, so a four-byte range gives 4 and only one-byte ranges still give 2.
    int bytes;
  };
  // Left open so each case can append its own /Encoding and close the dictionary.
  const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /X /DescendantFonts [6 0 R] ";
  const std::string mixed = codespace_cmap({"<00> <80>", "<8140> <9FFC>"});
  // The expected order puts longer codes first: the <8140> <9FFC> range leads although the CMap
  // lists <00> <80> first.
  const Ranges mixed_ranges = {{2, 0x8140, 0x9FFC}, {1, 0x00, 0x80}};
  // Objects are {id, dictionary text, is a stream, stream data, optional flate flag}. A TrueType
  // font with the same CMap as /Encoding still gets no list and one byte. An unknown CMap name or
  // a reference to a non-stream gives an empty list but still two bytes.
  const std::vector<Case> cases = {
      {"Type1", {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}, false, {}, 1},
      {"TrueType", {{5, "<< /Type /Font /Subtype /TrueType /Encoding 7 0 R >>"},
                    {7, "", true, mixed}}, false, {}, 1},
      {"no font object", {}, false, {}, 1},
      {"Identity-H", {{5, type0 + "/Encoding /Identity-H >>"}}, true, {{2, 0, 0xFFFF}}, 2},
      {"Identity-V", {{5, type0 + "/Encoding /Identity-V >>"}}, true, {{2, 0, 0xFFFF}}, 2},
      {"encoding stream", {{5, type0 + "/Encoding 7 0 R >>"}, {7, "", true, mixed}}, true,
       mixed_ranges, 2},
      {"compressed encoding stream",
       {{5, type0 + "/Encoding 7 0 R >>"}, {7, "", true, mixed, /*flate=*/true}}, true,
       mixed_ranges, 2},
      // A stream that does not decode is read as it stands.
      {"undecodable encoding stream",
       {{5, type0 + "/Encoding 7 0 R >>"}, {7, "/Filter /DCTDecode", true, mixed}}, true,
       mixed_ranges, 2},
      {"four-byte range",
       {{5, type0 + "/Encoding 7 0 R >>"},
        {7, "", true, codespace_cmap({"<00> <7F>", "<81308130> <8439FE39>"})}},
       true, {{4, 0x81308130, 0x8439FE39}, {1, 0, 0x7F}}, 4},
      // Composite codes take two bytes even when every range is shorter.
      {"one-byte ranges", {{5, type0 + "/Encoding 7 0 R >>"}, {7, "", true, codespace_cmap({"<00> <FF>"})}},
       true, {{1, 0, 0xFF}}, 2},
      // A predefined CMap's own codespace decides, ahead of a ToUnicode stream's.
      {"predefined CMap with ToUnicode",
       {{5, type0 + "/Encoding /UniJIS-UCS2-H /ToUnicode 8 0 R >>"},
        {8, "", true, codespace_cmap({"<00> <FF>"})}},
       true, {{2, 0, 0xD7FF}, {2, 0xE000, 0xFFFF}}, 2},
      {"predefined CMap alone", {{5, type0 + "/Encoding /UniJIS-UCS2-H >>"}}, true,
       {{2, 0, 0xD7FF}, {2, 0xE000, 0xFFFF}}, 2},
      {"predefined CMap of one- and two-byte codes", {{5, type0 + "/Encoding /90ms-RKSJ-H >>"}},
       true, {{2, 0x8140, 0x9FFC}, {2, 0xE040, 0xFCFC}, {1, 0, 0x80}, {1, 0xA0, 0xDF}}, 2},
      {"unknown CMap name", {{5, type0 + "/Encoding /NoSuchCMap >>"}}, true, {}, 2},
      {"encoding stream without codespace, ToUnicode with",
       {{5, type0 + "/Encoding 7 0 R /ToUnicode 8 0 R >>"},
        {7, "", true, "begincmap 1 begincidrange <00> <FF> 1 endcidrange endcmap"},
        {8, "", true, codespace_cmap({"<0000> <FFFF>"})}},
       true, {{2, 0, 0xFFFF}}, 2},
      // The /Encoding stream wins over Identity and ToUnicode.
      {"encoding stream first",
       {{5, type0 + "/Encoding 7 0 R /ToUnicode 8 0 R >>"},
        {7, "", true, codespace_cmap({"<00> <FF>", "<0100> <FFFF>"})},
        {8, "", true, codespace_cmap({"<000000> <FFFFFF>"})}},
       true, {{2, 0x100, 0xFFFF}, {1, 0, 0xFF}}, 2},
      {"encoding reference to a non-stream", {{5, type0 + "/Encoding 7 0 R >>"}, {7, "<< /A 1 >>"}},
       true, {}, 2},
  };
  for (const Case& c : cases) {
    auto doc = one_font_doc(c.objects);
    const PageFontCodespaceMap spaces = doc->get_page_font_codespace_map(0);
    // A font that is not composite must be absent from this map, not present with an empty list.
    ASSERT_EQ(spaces.count("F1"), c.has_list ? 1u : 0u) << c.name;
    if (c.has_list) {
      // The map holds pointers to shared lists, so check for null before dereferencing.
      ASSERT_TRUE(spaces.at("F1")) << c.name;
      EXPECT_EQ(*spaces.at("F1"), c.ranges) << c.name;
    }
    const PageFontCodeBytesMap bytes = doc->get_page_font_code_bytes_map(0);
    // Even with no font object, F1 gets an entry, so the bytes map always has exactly one name
    // here.
    ASSERT_EQ(bytes.size(), 1u) << c.name;
    EXPECT_EQ(bytes.at("F1"), c.bytes) << c.name;
  }
}

// One font object under two names and on two pages is read once and shares one list.
TEST(CodespaceMaps, OneEntryPerFontObject) {
  // Object 5 appears as F1 and F2 on page 0 and as G on page 1. The TrueType object 6 appears as T
  // on both pages.
  auto doc = korvane_test::pages_doc(
      {"/Resources << /Font << /F1 5 0 R /F2 5 0 R /T 6 0 R >> >>",
       "/Resources << /Font << /G 5 0 R /T 6 0 R >> >>"},
      {{5, "<< /Type /Font /Subtype /Type0 /Encoding 7 0 R >>"},
       {6, "<< /Type /Font /Subtype /TrueType >>"},
       {7, "", true, korvane_test::codespace_cmap({"<0000> <FFFF>"})}});
  const PageFontCodespaceMap first = doc->get_page_font_codespace_map(0);
  // Only F1 and F2 are listed; T is a simple font and has no codespace list.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first.at("F1").get(), first.at("F2").get());
  // The bytes map also counts T, which gives three names.
  EXPECT_EQ(doc->get_page_font_code_bytes_map(0).size(), 3u);

  // Remove the Type0 font and its CMap from the file index and the object cache: the second
  // page still gets the cached entries.
  for (int id : {5, 7}) {
    // With both the index entry and the parsed object gone, page 1 can only get its result from
    // the derived caches, and a fresh parse would fail.
    doc->xref_offsets.erase(id);
    doc->object_cache.erase(id);
  }
  const PageFontCodespaceMap second = doc->get_page_font_codespace_map(1);
  ASSERT_EQ(second.count("G"), 1u);
  EXPECT_EQ(second.at("G").get(), first.at("F1").get());
  const PageFontCodeBytesMap bytes = doc->get_page_font_code_bytes_map(1);
  EXPECT_EQ(bytes.at("G"), 2);
  EXPECT_EQ(bytes.at("T"), 1);
  // The codespace cache holds only object 5. The bytes cache holds objects 5 and 6, keyed by
  // object rather than by resource name.
  EXPECT_EQ(derived_value_caches(*doc).font_codespace_cache.size(), 1u);
  EXPECT_EQ(derived_value_caches(*doc).font_code_bytes_cache.size(), 2u);
}

}  // namespace
}  // namespace KorExtract
