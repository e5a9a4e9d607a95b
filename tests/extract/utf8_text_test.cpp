/*
 * Checks that codepoint_to_utf8 encodes boundary code points and gives no bytes for zero, negative
 * or above-U+10FFFF values. It also checks that append_codepoint_utf8 turns both separators into
 * newlines.
 */
#include "extract/utf8_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(CodepointToUtf8, LayoutAndRange) {
  struct Case {
    int32_t cp;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {0, ""},
      {-1, ""},
      {INT32_MIN, ""},
      {0x110000, ""},
      {0x01, "\x01"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xED\xA0\x80"},
      {0xDFFF, "\xED\xBF\xBF"},
      {0x2028, "\xE2\x80\xA8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KorExtract::codepoint_to_utf8(c.cp), c.bytes) << "cp " << c.cp;
  }
}

TEST(AppendCodepointUtf8, SeparatorsBecomeNewlines) {
  std::string out = "a";
  // Starting from "a": U+2028 and U+2029 each add a newline, 0x42 adds B, 0, 0x110000 and -5 add
  // nothing, and 0xE9 adds the bytes C3 A9.
  for (int32_t cp : {0x2028, 0x42, 0x2029, 0, 0x110000, -5, 0xE9}) {
    KorExtract::append_codepoint_utf8(out, cp);
  }
  EXPECT_EQ(out, "a\nB\n\xC3\xA9");
}

}  // namespace
