/*
 * Tests the CMap tokenizer and the helpers that read its tokens. tokenize_cmap cuts text into
 * tokens, with literal strings or without them. cmap_token_bytes and read_cmap_hex_token turn
 * tokens into bytes, and cmap_hex_code reads a code of up to four bytes. utf16be_to_codepoints
 * decodes UTF-16BE, and cmap_decimal_token parses a 32-bit int. Each test walks a table of cases
 * and prints the token on failure.
 */
#include "cmap/cmap_tokens.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <string>
#include <vector>

namespace KorExtract {
namespace {

// Copies the characters of s into the byte vector that the helpers take.
std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(CMapTokens, CutsTheTextIntoTokens) {
  struct Case {
    const char* text;
    bool literal_strings;
    std::vector<std::string> tokens;
  };
  // "<<" and ">>" are tokens of their own, a hex string keeps its inner spaces, and a "%" comment
  // runs to the line end without making a token.
  const Case cases[] = {
      {"/CIDInit /ProcSet findresource begin", true, {"/CIDInit", "/ProcSet", "findresource", "begin"}},
      {"<<a>> <00 41>[<01>]", true, {"<<", "a", ">>", "<00 41>", "[", "<01>", "]"}},
      {"1 beginbfchar%comment\n<01>(A)endbfchar", true, {"1", "beginbfchar", "<01>", "(A)", "endbfchar"}},
      // Nested and escaped parentheses stay inside one literal string.
      {"(a(b)c\\)d) x", true, {"(a(b)c\\)d)", "x"}},
      // A stray ")" and ">" are skipped.
      {") x > y", true, {"x", "y"}},
      // Without literal strings, parentheses are ordinary characters.
      {"(a b) c)d", false, {"(a", "b)", "c)d"}},
      // An unclosed "<" or a comment without a line end stops tokenising.
      {"a <01 b", true, {"a"}},
      {"a % no end", true, {"a"}},
      {"a >", true, {"a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokenize_cmap(bytes(c.text), c.literal_strings), c.tokens) << c.text;
  }
}

TEST(CMapTokens, OverLongLiteralStringStopsGrowing) {
  std::string text = "(" + std::string(5000, 'x') + ") y";
  auto tokens = tokenize_cmap(bytes(text), true);
  ASSERT_GE(tokens.size(), 2u);
  // The first token is longer than the cap by at most two bytes, yet tokenizing goes on past the
  // closing parenthesis and still finds "y".
  EXPECT_GT(tokens[0].size(), kCMapMaxStringToken);
  EXPECT_LE(tokens[0].size(), kCMapMaxStringToken + 2);
  EXPECT_EQ(tokens.back(), "y");
  std::vector<uint8_t> out;
  EXPECT_FALSE(cmap_token_bytes(tokens[0], out));
}

TEST(CMapTokens, TokenBytes) {
  struct Case {
    const char* token;
    bool ok;
    std::vector<uint8_t> out;
  };
  // Whitespace inside hex is skipped. Octal escapes keep their low 8 bits: 0501 is 321, and 321 -
  // 256 gives 0x41.
  const Case cases[] = {
      {"<0041>", true, {0x00, 0x41}},
      {"< 0 0\n4 1 >", true, {0x00, 0x41}},
      {"<abc>", true, {0xAB, 0xC0}},  // odd count padded with 0
      {"<>", false, {}},
      {"<0G>", false, {}},
      {"<<", false, {}},
      {"(A)", true, {'A'}},
      {"()", false, {}},
      {"(\\n\\t\\101\\(x)", true, {10, 9, 0101, '(', 'x'}},
      {"(\\501)", true, {0x41}},  // octal kept to 8 bits
      {"(a\\)", true, {'a', '\\'}},  // a backslash before the closing parenthesis is a byte
      {"abc", false, {}},
      {"(", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    // out starts empty for each case and is compared even on failure, so a failed conversion must
    // leave it empty.
    EXPECT_EQ(cmap_token_bytes(c.token, out), c.ok) << c.token;
    EXPECT_EQ(out, c.out) << c.token;
  }
  std::string long_hex = "<" + std::string(5000, '4') + ">";
  std::vector<uint8_t> out;
  // cmap_token_bytes refuses the 5000-digit hex token, while read_cmap_hex_token takes it and
  // gives 2500 bytes, two digits per byte.
  EXPECT_FALSE(cmap_token_bytes(long_hex, out));
  EXPECT_TRUE(read_cmap_hex_token(long_hex, out));
  EXPECT_EQ(out.size(), 2500u);
}

TEST(CMapTokens, HexCode) {
  struct Case {
    const char* token;
    bool ok;
    int code;
  };
  // Leading zero bytes beyond four are accepted, as in the five-byte token giving 1. A fifth byte
  // that is not zero fails.
  const Case cases[] = {
      {"<41>", true, 0x41},       {"<0041>", true, 0x41},    {"<7FFFFFFF>", true, 0x7FFFFFFF},
      // Codes above 0x7FFFFFFF keep their 32 bits.
      {"<80000000>", true, INT32_MIN}, {"<F0908080>", true, static_cast<int>(0xF0908080u)},
      {"<FFFFFFFF>", true, -1},   {"<0000000001>", true, 1}, {"<0100000000>", false, 0},
      {"(A)", false, 0},          {"<zz>", false, 0},
  };
  for (const Case& c : cases) {
    // code is read only when the call succeeds.
    int code = -1;
    EXPECT_EQ(cmap_hex_code(c.token, code), c.ok) << c.token;
    if (c.ok) { EXPECT_EQ(code, c.code) << c.token; }
  }
}

TEST(CMapTokens, Utf16) {
  struct Case {
    const char* token;
    bool ok;
    std::vector<int> out;
  };
  // An odd byte count gives a one-byte unit first: 41 4243 gives 0x41 then 0x4243. A surrogate
  // pair combines as (0xD83D - 0xD800) * 0x400 + (0xDE00 - 0xDC00) + 0x10000 = 0x1F600. A lone
  // high or low surrogate fails, and so does a high surrogate followed by a non-surrogate.
  const Case cases[] = {
      {"<41>", true, {0x41}},
      {"(A)", true, {0x41}},
      {"<0041>", true, {0x41}},
      {"<414243>", true, {0x41, 0x4243}},
      {"<00660069>", true, {0x66, 0x69}},
      {"<D83DDE00>", true, {0x1F600}},
      {"<0000>", true, {0}},
      {"<00000041>", false, {}},
      {"<D800>", false, {}},
      {"<D8000041>", false, {}},
      {"<DC00>", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> out;
    const bool ok = utf16be_to_codepoints(c.token, out);
    EXPECT_EQ(ok, c.ok) << c.token;
    if (ok) { EXPECT_EQ(out, c.out) << c.token; }
  }
}

TEST(CMapTokens, DecimalToken) {
  int v = 0;
  // The int range bounds the result: 2147483647 passes and one more fails. Trailing letters, the
  // empty token and a lone minus are refused.
  EXPECT_TRUE(cmap_decimal_token("-12", v));
  EXPECT_EQ(v, -12);
  EXPECT_TRUE(cmap_decimal_token("2147483647", v));
  EXPECT_FALSE(cmap_decimal_token("2147483648", v));
  EXPECT_FALSE(cmap_decimal_token("99999999999999999999999", v));
  EXPECT_FALSE(cmap_decimal_token("12x", v));
  EXPECT_FALSE(cmap_decimal_token("", v));
  EXPECT_FALSE(cmap_decimal_token("-", v));
}

}  // namespace
}  // namespace KorExtract
