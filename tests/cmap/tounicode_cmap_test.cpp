#include "cmap/tounicode_cmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmap/predefined_cmaps.h"
#include "pdf/limits.h"

namespace KorExtract {
namespace {

CodeToUnicodeMap parse(const std::string& s) {
  return parse_tounicode_cmap(std::vector<uint8_t>(s.begin(), s.end()));
}

using Entries = std::vector<std::pair<int, std::vector<int>>>;

void expect_map(const CodeToUnicodeMap& map, const Entries& expected, const std::string& text) {
  EXPECT_EQ(map.size(), expected.size()) << text;
  for (const auto& [code, values] : expected) {
    auto it = map.find(code);
    ASSERT_NE(it, map.end()) << text << " code " << code;
    EXPECT_EQ(it->second, values) << text << " code " << code;
  }
}

TEST(ToUnicodeCMap, Sections) {
  struct Case {
    std::string text;
    Entries expected;
  };
  const Case cases[] = {
      {"1 beginbfchar <01> <0041> endbfchar", {{1, {0x41}}}},
      {"1 beginbfchar <01> (A) endbfchar", {{1, {0x41}}}},
      {"1 beginbfrange <0001> <0003> <00660069> endbfrange",
       {{1, {0x66, 0x69}}, {2, {0x66, 0x6A}}, {3, {0x66, 0x6B}}}},
      {"1 beginbfrange <0000> <0002> <DBFFDFFF> endbfrange", {{0, {0x10FFFF}}}},
      {"1 beginbfrange <0010> <0012> <0041> endbfrange", {{0x10, {0x41}}, {0x11, {0x42}}, {0x12, {0x43}}}},
      {"1 beginbfchar <01> <414243> endbfchar", {{1, {0x41, 0x4243}}}},
      {"3 beginbfchar <01> <0000> <02> <00000041> <03> <D800> endbfchar", {{1, {0}}}},
      {"1 beginbfchar <04> <D83DDE00> endbfchar", {{4, {0x1F600}}}},
      // Four-byte char codes up to 0x7FFFFFFF are accepted.
      {"1 beginbfchar <7FFFFFFF> <0041> endbfchar", {{0x7FFFFFFF, {0x41}}}},
      // Arrays: elements past high are ignored, non-strings are not counted, a bad element
      // still uses up its code.
      {"1 beginbfrange <0001> <0003> [<0041> /x <D800> (C) <0044>] endbfrange",
       {{1, {0x41}}, {3, {0x43}}}},
      {"2 begincidrange <0010> <0012> 100 <0020> <0020> -5 endcidrange",
       {{0x10, {100}}, {0x11, {101}}, {0x12, {102}}, {0x20, {-5}}}},
      {"2 begincidchar <01> 7 <02> x endcidchar", {{1, {7}}}},
      // Later assignments replace earlier ones whole.
      {"2 beginbfchar <01> <00410042> <01> <0043> endbfchar", {{1, {0x43}}}},
      // Stray tokens between entries are passed over.
      {"2 beginbfchar [ (x) <01> <0041> << >> <02> <0042> endbfchar", {{1, {0x41}}, {2, {0x42}}}},
      // A stray ")" or ">" does not derail the tokens.
      {") > 1 beginbfchar <01> <0041> endbfchar", {{1, {0x41}}}},
  };
  for (const Case& c : cases) expect_map(parse(c.text), c.expected, c.text);
}

TEST(ToUnicodeCMap, BadEntriesEndTheirSectionOnly) {
  struct Case {
    std::string text;
    Entries expected;
  };
  const Case cases[] = {
      // low > high, a code above 0xFFFF, a bad source code: the section is passed over.
      {"2 beginbfrange <0005> <0001> <0041> <0001> <0001> <0041> endbfrange "
       "1 beginbfchar <09> <0039> endbfchar",
       {{9, {0x39}}}},
      {"2 beginbfrange <000001> <010000> <0041> <0001> <0001> <0041> endbfrange", {}},
      // Four-byte codes above 0x7FFFFFFF (UTF-8-like encodings) are read; five bytes are not.
      {"2 beginbfchar <F09F9880> <D83DDE00> <01> <0041> endbfchar",
       {{static_cast<int>(0xF09F9880u), {0x1F600}}, {1, {0x41}}}},
      {"2 beginbfchar <0100000000> <0041> <01> <0041> endbfchar 1 beginbfchar <02> <0042> endbfchar",
       {{2, {0x42}}}},
      {"1 beginbfrange <F0908080> <F0908081> <0041> endbfrange", {}},
      // A number as bfrange destination ends the section.
      {"2 beginbfrange <01> <01> 5 <02> <02> <0042> endbfrange", {}},
      // An unusable destination drops the entry only.
      {"2 beginbfrange <01> <01> <D800> <02> <02> <0042> endbfrange", {{2, {0x42}}}},
  };
  for (const Case& c : cases) expect_map(parse(c.text), c.expected, c.text);
}

TEST(ToUnicodeCMap, SectionEntryLimit) {
  auto entries = [](int first, int count) {
    std::string out;
    for (int i = first; i < first + count; ++i) {
      char buf[32];
      snprintf(buf, sizeof buf, "<%04X> <%04X> ", i, 0x41 + i % 26);
      out += buf;
    }
    return out;
  };
  const std::string ten = entries(0, 10);
  // The count before the keyword does not cut the section short: its end keyword does.
  for (const char* count : {"2 ", "0 ", "", "65536 ", "10 ", "x "}) {
    EXPECT_EQ(parse(std::string(count) + "beginbfchar " + ten + "endbfchar").size(), 10u) << count;
  }
  // Past 65536 entries the rest of the section is passed over; later sections are still read.
  const std::string big = entries(0, 65536) + "<00010000> <0041> ";
  auto map = parse("1 beginbfchar " + big + "endbfchar 1 beginbfchar <7FFF0000> <0020> endbfchar");
  EXPECT_EQ(map.size(), 65537u);
  EXPECT_EQ(map.count(0xFFFF), 1u);
  EXPECT_EQ(map.count(0x10000), 0u);
  EXPECT_EQ(map.count(0x7FFF0000), 1u);
}

TEST(ToUnicodeCMap, UsecmapAndCodespace) {
  auto map = parse("/Identity-H usecmap 1 beginbfchar <0041> <0061> endbfchar");
  EXPECT_EQ(map.size(), 65535u);
  EXPECT_EQ(map.at(0x41), std::vector<int>{0x61});
  EXPECT_EQ(map.at(0x42), std::vector<int>{0x42});
  // Unknown names leave the map alone; the last known one wins.
  EXPECT_EQ(parse("/Nope usecmap").size(), 0u);
  EXPECT_EQ(parse("/Identity-H usecmap /UniGB-UCS2-H usecmap /Nope usecmap").size(),
            load_system_unicode_cmap_by_name("UniGB-UCS2-H").size());
  // A codespace section without its end hides every section after it.
  EXPECT_TRUE(parse("1 begincodespacerange <00> <FF> 1 beginbfchar <01> <0041> endbfchar").empty());
  EXPECT_EQ(parse("1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <01> <0041> endbfchar")
                .size(),
            1u);
}

TEST(ToUnicodeCMap, BinaryTest) {
  std::string text = "1 beginbfchar <01> <0041> endbfchar";
  std::string with16 = text + " " + std::string(16, '\x80') + std::string(20, ' ');
  std::string with17 = std::string(17, '\x80') + " " + text;
  EXPECT_EQ(parse(with16).size(), 1u);
  EXPECT_EQ(parse(std::string(16, '\x01') + " " + text).size(), 1u);
  EXPECT_TRUE(parse(with17).empty());
  EXPECT_TRUE(parse("").empty());
}

// Hostile streams: many sections of full 16-bit ranges, huge cidrange values, long multi-code
// destinations, and many "usecmap"s. Each must stay within the value budget.
TEST(ToUnicodeCMap, HostileStreamsStayWithinBudget) {
  std::string full_ranges;
  for (int s = 0; s < 200; ++s) {
    full_ranges += "100 beginbfrange ";
    for (int e = 0; e < 100; ++e) full_ranges += "<0000> <FFFF> <0041> ";
    full_ranges += "endbfrange\n";
  }
  std::string cid_overflow = "1 begincidrange <0000> <FFFF> 2147483600 endcidrange";
  std::string skipped = "1 beginbfrange <0000> <FFFF> <DBFFDFFF> endbfrange";
  std::string long_dest = "100 beginbfrange ";
  for (int e = 0; e < 100; ++e) long_dest += "<0000> <FFFF> <" + std::string(4000, 'A') + "> ";
  long_dest += "endbfrange";
  std::string usecmaps;
  for (int i = 0; i < 20000; ++i) usecmaps += "/Identity-H usecmap ";
  std::string huge_range = "1 beginbfrange <0000> <FFFFFFFF> <0041> endbfrange";

  const size_t budget = limits::max_cmap_values();
  for (const std::string* text : {&full_ranges, &cid_overflow, &skipped, &long_dest, &usecmaps, &huge_range}) {
    CodeToUnicodeMap map = parse(*text);
    size_t values = 0;
    for (const auto& [code, v] : map) values += v.size();
    EXPECT_LE(values, budget + 65535) << text->substr(0, 40);  // usecmap copies are not counted
  }
  // Values that would pass the 32-bit range are not stored.
  CodeToUnicodeMap cid = parse(cid_overflow);
  EXPECT_EQ(cid.size(), 48u);
  EXPECT_EQ(cid.at(47), std::vector<int>{2147483647});
  EXPECT_EQ(parse(skipped).size(), 1u);
  EXPECT_TRUE(parse(huge_range).empty());  // the high code is above 0xFFFF
}

TEST(ToUnicodeCMap, BudgetStopsTheStream) {
  limits::set_max_cmap_values(1000);
  CodeToUnicodeMap map = parse(
      "1 beginbfrange <0000> <0FFF> <0041> endbfrange 1 beginbfchar <FFFF> <0041> endbfchar");
  limits::set_max_cmap_values(0);
  EXPECT_EQ(map.size(), 1000u);
  EXPECT_EQ(map.count(0xFFFF), 0u);
  EXPECT_EQ(map.at(999), std::vector<int>{0x41 + 999});
}

}  // namespace
}  // namespace KorExtract
