/*
 * Checks the UTF-8 helpers against a table of byte strings. measure_utf8 and measure_stored_utf8
 * report whether the bytes are valid and, when they are, the number of code points and the largest
 * one. decode_utf8 writes the code points into an array of 8-, 16- or 32-bit units and returns a
 * pointer one past the last unit written. The table runs twice: once with the bytes held in the
 * piece's text, and once with them left where they are.
 */
#include "module/utf8_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using KorExtract::decode_utf8;
using KorExtract::measure_utf8;

// Validity as Python's strict decoder sees it, with the counts the str is sized from.
TEST(Utf8Pieces, MeasureTable) {
  // The code_points and max_code_point fields are compared only for valid rows, so the zeros in
  // the invalid rows are never read.
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    size_t code_points;
    uint32_t max_code_point;
  };
  // Rows of plain ASCII expect max_code_point 0, not their largest byte value. "abcdefgh\xC3\xA9"
  // is eight ASCII bytes and then C3 A9, which is U+00E9, so it gives 9 code points and a maximum
  // of 0xE9.
  const Case cases[] = {
      {"empty", "", true, 0, 0},
      {"ascii longer than a block", "hello world, a text of plain ASCII\n", true, 35, 0},
      {"NUL is a character", std::string("a\0b", 3), true, 3, 0},
      {"latin-1 after ASCII", "abcdefgh\xC3\xA9", true, 9, 0xE9},
      {"two-byte and three-byte", "\xC2\xA0x\xEF\xBF\xBD", true, 3, 0xFFFD},
      {"four-byte", "ab\xF0\x9F\x98\x80", true, 3, 0x1F600},
      {"largest code point", "\xF4\x8F\xBF\xBF", true, 1, 0x10FFFF},
      {"surrogate", "ab\xED\xA0\x80", false, 0, 0},
      {"overlong two-byte", "\xC0\xAF", false, 0, 0},
      {"overlong three-byte", "\xE0\x80\xAF", false, 0, 0},
      {"overlong four-byte", "\xF0\x80\x80\xAF", false, 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, 0, 0},
      {"lone continuation", "abcdefghij\x80", false, 0, 0},
      {"cut at the end", "x\xE2\x82", false, 0, 0},
      {"continuation missing", "\xE2(\xA1", false, 0, 0},
      {"byte F5", "\xF5\x80\x80\x80", false, 0, 0},
  };
  for (const Case& c : cases) {
    const KorExtract::Utf8Piece piece = measure_utf8(c.text);
    // The input bytes must come back in text, invalid or not.
    EXPECT_EQ(piece.text, c.text) << c.name;
    EXPECT_EQ(piece.valid, c.valid) << c.name;
    if (!c.valid) continue;
    EXPECT_EQ(piece.code_points, c.code_points) << c.name;
    EXPECT_EQ(piece.max_code_point, c.max_code_point) << c.name;
  }
  // Bytes held elsewhere measure the same.
  for (const Case& c : cases) {
    // The stored variant leaves text empty and gives the bytes back through bytes(), so the same
    // rows check both ways of holding them.
    const KorExtract::Utf8Piece piece = KorExtract::measure_stored_utf8(c.text);
    EXPECT_EQ(piece.bytes(), c.text) << c.name;
    EXPECT_TRUE(piece.text.empty()) << c.name;
    EXPECT_EQ(piece.valid, c.valid) << c.name;
    if (!c.valid) continue;
    EXPECT_EQ(piece.code_points, c.code_points) << c.name;
    EXPECT_EQ(piece.max_code_point, c.max_code_point) << c.name;
  }
}

TEST(Utf8Pieces, DecodesIntoEveryWidth) {
  // The 21 bytes cover one, two, three and four byte sequences: A, U+00E9, a space, ten digits,
  // U+20AC and U+1F600. They decode to 15 code points.
  const std::string text = "A\xC3\xA9 0123456789\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::vector<uint32_t> expected = {'A', 0xE9, ' ', '0', '1', '2',    '3',    '4',
                                          '5', '6',  '7', '8', '9', 0x20AC, 0x1F600};
  // The one slot past the expected count is preset to 7, so any write beyond the last code point
  // would show up there.
  std::vector<uint32_t> wide(expected.size() + 1, 7);
  // The returned pointer must be exactly data() + 15, one past the last unit written.
  EXPECT_EQ(decode_utf8(text, wide.data()), wide.data() + expected.size());
  EXPECT_EQ(std::vector<uint32_t>(wide.begin(), wide.end() - 1), expected);
  EXPECT_EQ(wide.back(), 7u);  // nothing written past the end

  // A 16-bit target is enough here, because the largest code point in this input is U+20AC.
  std::vector<uint16_t> narrow(3);
  EXPECT_EQ(decode_utf8("\xC3\xA9\xE2\x82\xAC!", narrow.data()), narrow.data() + 3);
  EXPECT_EQ(narrow, (std::vector<uint16_t>{0xE9, 0x20AC, '!'}));

  // ASCII input decoded into 8-bit units gives back its own bytes, one unit per byte.
  std::vector<uint8_t> bytes(10);
  EXPECT_EQ(decode_utf8("0123456789", bytes.data()), bytes.data() + 10);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
}

}  // namespace
