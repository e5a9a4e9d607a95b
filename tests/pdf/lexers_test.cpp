/*
 * Tests for the PDF lexing helpers: the white-space and comment skipper, the token and name
 * readers, the one-value skipper, and the hex and literal string parsers. Each helper takes a
 * buffer and an in/out position. The tests check both the result and where the position ends,
 * including whether a failed read moves it. The cases cover PDF's own white space and delimiters,
 * limits that cut input short, unterminated input, and deep nesting.
 */
#include "pdf/lexers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace {

using KorExtract::parse_hex_string_at;
using KorExtract::parse_literal_string;
using KorExtract::read_first_name;
using KorExtract::read_name_token;
using KorExtract::read_token_at;
using KorExtract::skip_pdf_value;
using KorExtract::skip_whitespace_and_comments;

// Copies each byte through iterators, so embedded NULs and high bytes reach the byte-vector string
// parsers unchanged.
std::vector<uint8_t> B(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(SkipWhitespaceAndComments, UsesPdfWhiteSpaceAndComments) {
  // The explicit length keeps the leading NUL, which a plain C-string constructor would treat as
  // the end.
  const std::string s = std::string("\0 \t\r\n\f% note\r\n%x\nq", 19);
  size_t pos = 0;
  skip_whitespace_and_comments(s.data(), s.data() + s.size(), pos);
  EXPECT_EQ(s[pos], 'q');

  const std::string vt = "\vq";  // VT is not PDF white space
  pos = 0;
  // pos staying 0 shows the skipper leaves pos alone when the first byte is neither white space
  // nor '%'.
  skip_whitespace_and_comments(vt.data(), vt.data() + vt.size(), pos);
  EXPECT_EQ(pos, 0u);

  const std::string tail = "  % comment to the end";
  pos = 0;
  // A comment with no line end runs to the buffer's end, so callers must compare pos with end
  // before reading s[pos].
  skip_whitespace_and_comments(tail.data(), tail.data() + tail.size(), pos);
  EXPECT_EQ(pos, tail.size());
}

TEST(ReadTokenAt, TokensDelimitersAndBounds) {
  std::string out = "unchanged";
  const std::string s = " %c\n abc/def";
  size_t pos = 0;
  // The leading space, the comment up to its newline and the following space are skipped before
  // the token, and the token stops at the delimiter '/'.
  ASSERT_TRUE(read_token_at(s, pos, s.size(), out));
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(s[pos], '/');
  out = "unchanged";
  // Starting on a delimiter reads no token, and the sentinel shows out is not cleared on failure.
  EXPECT_FALSE(read_token_at(s, pos, s.size(), out));  // delimiter
  EXPECT_EQ(s[pos], '/');
  EXPECT_EQ(out, "unchanged");

  // end cuts the token; reaching end first gives false with pos = end.
  const std::string t = "12345   ";
  pos = 0;
  // The limit 3 cuts "12345" to "123" even though more digits follow.
  ASSERT_TRUE(read_token_at(t, pos, 3, out));
  EXPECT_EQ(out, "123");
  pos = 5;
  // From pos 5 only white space remains, so the reader runs into the limit, returns false and
  // leaves pos at the limit.
  EXPECT_FALSE(read_token_at(t, pos, t.size(), out));
  EXPECT_EQ(pos, t.size());

  // High bytes are regular bytes; NUL is white space, as in the value reader.
  const std::string n = std::string("a\xff\0b", 4);
  pos = 0;
  // Byte 0xff stays in the token, while the NUL ends it as white space would.
  ASSERT_TRUE(read_token_at(n, pos, n.size(), out));
  EXPECT_EQ(out, "a\xff");
}

TEST(ReadNameToken, NamesAndLoneSlash) {
  std::string name;
  const std::string s = "  /Font/F1 /";
  size_t pos = 0;
  // Leading white space is skipped, '/' is required, and the name stops at the next '/' without
  // taking it.
  ASSERT_TRUE(read_name_token(s, pos, s.size(), name));
  EXPECT_EQ(name, "Font");
  ASSERT_TRUE(read_name_token(s, pos, s.size(), name));
  EXPECT_EQ(name, "F1");
  // A lone '/' at the end gives false but still clears name and moves pos to the end.
  EXPECT_FALSE(read_name_token(s, pos, s.size(), name));
  EXPECT_EQ(name, "");
  EXPECT_EQ(pos, s.size());

  const std::string not_name = "[/A]";
  pos = 0;
  // A non-name value gives false with pos left at its start.
  EXPECT_FALSE(read_name_token(not_name, pos, not_name.size(), name));
  EXPECT_EQ(pos, 0u);

  EXPECT_EQ(read_first_name("  /DeviceRGB"), "DeviceRGB");
  // read_first_name returns a name only when the value itself is a name, so an array or a
  // reference array gives "".
  EXPECT_EQ(read_first_name("[/Indexed /DeviceRGB 255 <00>]"), "");
  EXPECT_EQ(read_first_name("[/ICCBased 5 0 R]"), "");
}

TEST(SkipPdfValue, StopsAfterOneValue) {
  struct Case {
    std::string text;
    bool ok;
    size_t stop;  // expected pos on success
  };
  // Traced examples: "5 0 R /Next" stops at 5, just after R, because the reference is one value.
  // In "5 0 obj" and "5 0 RG" only the first number is taken, so they stop at 1. "+ 5" also stops
  // at 1, because a lone sign counts as a token. Input that is only white space fails with pos at
  // 3.
  const std::vector<Case> cases = {
      {"5 0 R /Next", true, 5},
      {"5 0 obj", true, 1},
      {"<< /A [1 (x)] >> rest", true, 16},
      {"(a\\)b) x", true, 6},
      {"(a(b)c) x", true, 7},
      {"<414243> x", true, 8},
      {"/Name x", true, 5},
      {"-12 +3 R", true, 8},
      {"[1 % ]\n 2] x", true, 10},
      {"6 % c\n 0 R x", true, 10},
      {"+ 5", true, 1},
      {"5 - R", true, 1},
      {"5 0 RG", true, 1},
      {")", false, 0},
      {"{", false, 0},
      {"(abc\\", false, 0},
      {"(abc", false, 0},
      {"<41", false, 0},
      {"<", false, 0},
      {"<< /A 1", false, 0},
      {"[1 2", false, 0},
      {"   ", false, 3},
  };
  for (const auto& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(skip_pdf_value(c.text, pos, c.text.size()), c.ok) << c.text;
    // pos is checked on success, and on failure only where a nonzero stop is given, which is the
    // white-space-only case.
    if (c.ok || c.stop != 0) { EXPECT_EQ(pos, c.stop) << c.text; }
    // Whatever the outcome, pos never passes the end of the text.
    EXPECT_LE(pos, c.text.size()) << c.text;
  }
}

TEST(SkipPdfValue, DeepNestingIsWalkedWithoutTheStack) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  size_t pos = 0;
  // 200000 nested arrays are walked to the end, with pos at the final ']'.
  EXPECT_TRUE(skip_pdf_value(deep, pos, deep.size()));
  EXPECT_EQ(pos, deep.size());

  std::string dicts;
  for (int i = 0; i < 100000; ++i) dicts += "<</A ";
  size_t p2 = 0;
  // 100000 unclosed dictionaries end in false rather than a crash.
  EXPECT_FALSE(skip_pdf_value(dicts, p2, dicts.size()));
}

TEST(ParseHexStringAt, Cases) {
  struct Case {
    std::string text;
    std::string expected;
    size_t pos_after;
  };
  // In "<414>" the odd last digit is padded with 0, giving 0x40. In "<4G>" the 'G' is dropped and
  // '4' is padded the same way. "<4142" keeps its bytes with pos at the end. "<<" opens a
  // dictionary, so nothing is read and pos stays 0.
  const std::vector<Case> cases = {
      {"<48 65 6C 6c 6F>x", "Hello", 16},
      {"<414>", std::string("\x41\x40", 2), 5},
      {"<4G>", std::string("\x40", 1), 4},
      {"<4142", "AB", 5},
      {"<</A 1>>", "", 0},
      {"<", "", 1},
      {"x", "", 0},
      {"<>", "", 2},
  };
  for (const auto& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(parse_hex_string_at(B(c.text), pos), B(c.expected)) << c.text;
    EXPECT_EQ(pos, c.pos_after) << c.text;
  }
}

TEST(ParseLiteralString, EscapesAndNesting) {
  struct Case {
    std::string text;
    std::string expected;
    size_t pos_after;
  };
  // \101 is octal 65, 'A'. \777 is 511, and only its low byte 0xff is kept. \0053 reads at most
  // three digits, so it gives 0x05 then '3'. A backslash before CR LF, LF or CR drops both. An
  // unknown escape like \q drops only the backslash. Unterminated text is returned as read, while
  // raw CR LF is kept unchanged.
  const std::vector<Case> cases = {
      {"(a(b)c) x", "a(b)c", 7},
      {"(\\101\\n)", "A\n", 8},
      {"(a\\\r\nb)", "ab", 7},
      {"(a\\\nb)", "ab", 6},
      {"(a\\\rb)", "ab", 6},
      {"(tab\\q)", "tabq", 7},
      {"(\\777)", "\xff", 6},
      {"(\\0053)", "\x05" "3", 7},
      {"(\\(\\)\\\\)", "()\\", 8},
      {"(\\t\\b\\f\\r)", "\t\b\f\r", 10},
      {"(abc", "abc", 4},
      {"(ab\\", "ab\\", 4},
      {"(raw\r\n)", "raw\r\n", 7},
      {"x", "", 0},
  };
  for (const auto& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(parse_literal_string(B(c.text), pos), B(c.expected)) << c.text;
    EXPECT_EQ(pos, c.pos_after) << c.text;
  }
}

}  // namespace
