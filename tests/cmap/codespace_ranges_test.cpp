#include "cmap/codespace_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KorExtract {
namespace {

std::vector<KorCodeSpaceRange> parse(const std::string& s) {
  return parse_cmap_codespace_ranges(std::vector<uint8_t>(s.begin(), s.end()));
}

TEST(CodespaceRanges, Sections) {
  struct Case {
    std::string text;
    std::vector<KorCodeSpaceRange> expected;
  };
  const Case cases[] = {
      {"2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange",
       {{2, 0x8140, 0x9FFC}, {1, 0x00, 0x80}}},
      // Unequal lengths and lengths above four bytes are dropped.
      {"3 begincodespacerange <00> <0080> <0000000000> <FFFFFFFFFF> <D800DC00> <DBFFDFFF> endcodespacerange",
       {{4, 0xD800DC00, 0xDBFFDFFF}}},
      // Equal ranges are kept side by side; sorting by low then high.
      {"1 begincodespacerange <0000> <FFFF> endcodespacerange 2 begincodespacerange <0000> <FFFF> "
       "<0000> <00FF> endcodespacerange",
       {{2, 0, 0xFF}, {2, 0, 0xFFFF}, {2, 0, 0xFFFF}}},
      // The count is trusted: a larger one reads on into later hex tokens.
      {"2 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <01> <02> endbfchar",
       {{1, 0x00, 0xFF}, {1, 0x01, 0x02}}},
      // No usable count, or no count at all.
      {"x begincodespacerange <00> <FF> endcodespacerange", {}},
      {"0 begincodespacerange <00> <FF> endcodespacerange", {}},
      {"begincodespacerange <00> <FF>", {}},
      // Literal strings mean nothing here; the count is then the ordinary token before.
      {"(a b) 1 begincodespacerange <00> <7F>", {{1, 0, 0x7F}}},
      {"2147483647 begincodespacerange <00> <7F> <0000>", {{1, 0, 0x7F}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.expected) << c.text;
}

TEST(CodespaceRanges, HoldByteByByte) {
  const KorCodeSpaceRange three{3, 0xE08080, 0xEFBFBF};
  EXPECT_TRUE(codespace_range_holds(three, 0xE08080));
  EXPECT_TRUE(codespace_range_holds(three, 0xE28094));
  EXPECT_FALSE(codespace_range_holds(three, 0xE0E0E0));  // between the bounds by value only
  EXPECT_FALSE(codespace_range_holds(three, 0xF08080));
  EXPECT_TRUE(codespace_range_holds({4, 0xF0808080, 0xF7BFBFBF}, 0xF09F9880));

  const std::vector<KorCodeSpaceRange> ranges = {{3, 0xE08080, 0xEFBFBF}, {2, 0x8140, 0x9FFC}};
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t code;
    size_t length;
  };
  const Case cases[] = {
      {{0xE2, 0x80, 0x94}, 0xE28094, 3},
      {{0x81, 0x40, 0x00}, 0x8140, 2},
      {{0xE0, 0xE0, 0xE0}, 0xE0E0, 2},  // no range: the shortest length
      {{0xE0}, 0xE0, 1},                // fewer bytes left than that
  };
  for (const Case& c : cases) {
    size_t length = 0;
    EXPECT_EQ(read_codespace_code(c.bytes.data(), c.bytes.size(), 0, 4, ranges, length), c.code);
    EXPECT_EQ(length, c.length);
  }
}

}  // namespace
}  // namespace KorExtract
