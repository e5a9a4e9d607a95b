#include "pdf/filters/ascii_hex_decode.h"

#include <gtest/gtest.h>

#include "pdf/filters/filter_test_bytes.h"

namespace KorExtract {
namespace {

using korvane_test::bytes_of;
using korvane_test::kNoOutputLimit;

struct HexCase {
  const char* input;
  std::vector<uint8_t> expected;
};

TEST(AsciiHexDecode, DecodesDigitPairs) {
  const HexCase cases[] = {
      {"48 65 6C 6C 6F>", bytes_of("Hello")},
      {"414", {0x41, 0x40}},           // a lone last digit is the high half
      {"6c6C", {0x6C, 0x6C}},          // both cases of digits
      {"41>42", {0x41}},               // ">" ends the data
      {"4\n1\t4\r2\f", {0x41, 0x42}},  // white space between the digits of a pair
      {"", {}},
      {">", {}},
  };
  for (const HexCase& c : cases) {
    EXPECT_EQ(ascii_hex_decode(bytes_of(c.input), kNoOutputLimit), c.expected) << c.input;
  }
}

// A byte that is neither a digit nor white space ends the data, as it stops the renderer's
// decoder: the bytes before it decode, nothing after it does (no byte is made up past it).
TEST(AsciiHexDecode, ABadByteEndsTheData) {
  const HexCase cases[] = {
      {"4x1", {}},
      {"41 42 Z 43", {0x41, 0x42}},
      {"41\v42", {0x41}},  // VT is no white space to it
      {"414243!>", bytes_of("ABC")},
      {"414x2", {0x41}},  // the half byte before the bad one goes with it
      {"4\b1\x7f", {0x41}},  // backspace and DEL are white space to it
  };
  for (const HexCase& c : cases) {
    EXPECT_EQ(ascii_hex_decode(bytes_of(c.input), kNoOutputLimit), c.expected) << c.input;
  }
  const std::vector<uint8_t> nul_between{'4', 0, '1'};
  EXPECT_EQ(ascii_hex_decode(nul_between, kNoOutputLimit), bytes_of("A"));
}

TEST(AsciiHexDecode, OutputPastTheLimitGivesNothing) {
  EXPECT_EQ(ascii_hex_decode(bytes_of("414243"), 3).size(), 3u);
  EXPECT_TRUE(ascii_hex_decode(bytes_of("414243"), 2).empty());
  EXPECT_TRUE(ascii_hex_decode(bytes_of("41424"), 2).empty());  // the padded last byte counts
}

}  // namespace
}  // namespace KorExtract
