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

}  // namespace
}  // namespace KorExtract
