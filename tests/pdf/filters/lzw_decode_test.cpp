/*
 * Tests lzw_decode(data, early change, output limit). Code sequences are written with
 * LzwCodeWriter at the widths a decoder with the same early change expects. Valid sequences must
 * decode exactly. Invalid codes give an empty result, and a read with the wrong early change falls
 * out of step. Output beyond the limit gives nothing at all.
 */
#include "pdf/filters/lzw_decode.h"

#include <gtest/gtest.h>

#include "pdf/filters/filter_test_bytes.h"

namespace KorExtract {
namespace {

using korvane_test::bytes_of;
using korvane_test::kNoOutputLimit;
using korvane_test::lzw_run;
using korvane_test::LzwCodeWriter;
using korvane_test::text_of;

// Writes the codes at the widths that early_change implies; every list here stays within 9-bit
// codes.
std::vector<uint8_t> codes(std::initializer_list<int> list, int early_change) {
  LzwCodeWriter w(early_change);
  for (int c : list) w.put(c);
  return w.finish();
}

TEST(LzwDecode, DecodesTheClassicExample) {
  const std::vector<uint8_t> data = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
  EXPECT_EQ(text_of(lzw_decode(data, 1, kNoOutputLimit)), "-----A---B");
}

struct LzwCase {
  const char* what;
  std::vector<uint8_t> data;
  std::string expected;
};

TEST(LzwDecode, CodeSequences) {
  // In the first row, a and b define 258 as "ab". 258 outputs "ab" and defines 259 as "ba", and
  // 260 is the code being defined, "ab" plus "a". Together these give "abababa".
  const LzwCase cases[] = {
      {"entries grow from 258", codes({'a', 'b', 258, 260, 257}, 1), "abababa"},
      {"code being defined", codes({'x', 258, 259, 257}, 1), "xxxxxx"},
      {"clear restarts the table", codes({'a', 'b', 256, 'c', 'd', 258, 257}, 1), "abcdcd"},
      {"stop at the end code", codes({'a', 257, 'b'}, 1), "a"},
      {"stop when bits run out", codes({'a', 'b'}, 1), "ab"},
      {"empty data", {}, ""},
  };
  for (const LzwCase& c : cases) {
    EXPECT_EQ(text_of(lzw_decode(c.data, 1, kNoOutputLimit)), c.expected) << c.what;
  }
}

TEST(LzwDecode, InvalidCodesGiveNothing) {
  // In each row the code is either above the next code to be defined, or is that next code with no
  // previous code to build it from.
  const LzwCase cases[] = {
      {"beyond the next code", codes({'a', 300}, 1), ""},
      {"next code without a previous one", codes({258}, 1), ""},
      {"next code right after clear", codes({'a', 256, 258}, 1), ""},
  };
  for (const LzwCase& c : cases)
    EXPECT_TRUE(lzw_decode(c.data, 1, kNoOutputLimit).empty()) << c.what;
}

// The width steps to 10, 11 and 12 bits at entries 511/1023/2047 (early change 1) or one entry
// later (early change 0); a long run crosses all three, and a full table keeps decoding.
TEST(LzwDecode, WidthChangesFollowEarlyChange) {
  // Each lzw_run code adds an entry one byte longer than the last, so larger counts reach higher
  // widths. The largest counts outgrow the table and go on repeating its last entry.
  for (int early : {0, 1}) {
    for (size_t count :
         {size_t{1}, size_t{130000}, size_t{2100000}, size_t{7400000}, size_t{9000000}}) {
      const std::vector<uint8_t> out =
          lzw_decode(lzw_run('q', count, early), early, kNoOutputLimit);
      ASSERT_EQ(out.size(), count) << "early " << early << " count " << count;
      EXPECT_EQ(out.front(), 'q');
      EXPECT_EQ(out.back(), 'q');
    }
  }
  // Read with the other early change, the codes fall out of step and the data goes wrong.
  const std::vector<uint8_t> data = lzw_run('q', 130000, 1);
  EXPECT_NE(lzw_decode(data, 0, kNoOutputLimit).size(), 130000u);
}

// Under 5000 bytes of codes expand to 5000000 bytes. A limit equal to the size passes, and one
// byte less gives an empty result.
TEST(LzwDecode, RunsStopAtTheLimit) {
  const std::vector<uint8_t> bomb = lzw_run('z', 5000000, 1);
  EXPECT_LT(bomb.size(), 5000u);
  EXPECT_EQ(lzw_decode(bomb, 1, 5000000).size(), 5000000u);
  EXPECT_TRUE(lzw_decode(bomb, 1, 4999999).empty());
}

}  // namespace
}  // namespace KorExtract
