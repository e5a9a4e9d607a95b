#include "pdf/filters/ascii85_decode.h"

#include <gtest/gtest.h>

#include "pdf/filters/filter_test_bytes.h"

namespace KorExtract {
namespace {

using korvane_test::bytes_of;
using korvane_test::kNoOutputLimit;

struct A85Case {
  const char* input;
  std::vector<uint8_t> expected;
};

TEST(Ascii85Decode, DecodesGroups) {
  std::vector<uint8_t> zeros_then_hello = {0, 0, 0, 0};
  for (char c : std::string("Hello")) zeros_then_hello.push_back(static_cast<uint8_t>(c));
  const A85Case cases[] = {
      {"87cURDZ~>", bytes_of("Hello")},
      {"<~87cURDZ~>", bytes_of("Hello")},
      {"87cURDZ", bytes_of("Hello")},       // the end of the data also ends it
      {"87c UR\nDZ~>", bytes_of("Hello")},  // white space inside a group
      {"87cUR{DZ~>", bytes_of("Hello")},    // bytes outside the digit range are ignored
      {"z87cURDZ~>", zeros_then_hello},
      {"87cURDZ~>!!!!!", bytes_of("Hello")},  // nothing after "~" is read
      {"s8W-!~>", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"uuuuu~>", {0x08, 0x78, 0x0E, 0xC4}},  // 85^5 - 1 wraps modulo 2^32
      {"x<~87cURDZ~>", bytes_of("")},         // "<~" only counts at the very start
      {"", {}},
      {"~>", {}},
  };
  for (const A85Case& c : cases) {
    EXPECT_EQ(ascii85_decode(bytes_of(c.input), kNoOutputLimit), c.expected) << c.input;
  }
}

TEST(Ascii85Decode, DamagedDataGivesNothing) {
  for (const char* input : {"87cURD~>", "87z", "8~>", "87cUR8"}) {
    EXPECT_TRUE(ascii85_decode(bytes_of(input), kNoOutputLimit).empty()) << input;
  }
}

TEST(Ascii85Decode, ZeroGroupsStopAtTheLimit) {
  const std::vector<uint8_t> bomb(1000, 'z');
  EXPECT_EQ(ascii85_decode(bomb, 4000).size(), 4000u);
  EXPECT_TRUE(ascii85_decode(bomb, 3999).empty());
  // A padded last group counts only the bytes it adds.
  EXPECT_EQ(ascii85_decode(bytes_of("87cURDZ"), 5).size(), 5u);
  EXPECT_TRUE(ascii85_decode(bytes_of("87cURDZ"), 4).empty());
}

}  // namespace
}  // namespace KorExtract
