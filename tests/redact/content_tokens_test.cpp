/*
 * Tests the content-stream tokenizer by turning its output into short strings and comparing whole
 * lists. lex walks the data with next_content_token, as the rewriter's loop does, and describe
 * prints each token in a compact form. One table covers each token kind and a range of damaged
 * input. The other tests check that the string readers leave a position they cannot read
 * untouched, and that deep arrays, long arrays and unclosed dictionaries stay within fixed caps
 * and linear time.
 */
#include "redact/content_tokens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "extract/extract_limits.h"
#include "redact/redact_limits.h"

namespace {

using korvane::Token;

// A compact picture of a token: op:BT, 1.5, /Name, <4142>, [a b], <<raw>>, stray.
std::string describe(const Token& t) {
  // Strings show their decoded bytes as uppercase hex, so (a) and <61> look alike. Arrays recurse
  // item by item, and dictionaries show their raw source text.
  switch (t.type) {
    case Token::kOperator:
      return "op:" + t.keyword;
    case Token::kNumber: {
      char buf[64];
      // With %.17g, +.5 prints as 0.5 and an overflowed number prints as inf.
      std::snprintf(buf, sizeof buf, "%.17g", t.number);
      return buf;
    }
    case Token::kString: {
      std::string s = "<";
      // Two hex digits and the terminating NUL fill all four bytes.
      char buf[4];
      for (uint8_t b : t.bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
      }
      return s + ">";
    }
    case Token::kName:
      return "/" + t.name;
    case Token::kArray: {
      std::string s = "[";
      for (size_t i = 0; i < t.items.size(); ++i) s += (i ? " " : "") + describe(t.items[i]);
      return s + "]";
    }
    case Token::kDict:
      return t.raw;
    default:
      return "stray";
  }
}

// Every token of data by the rewriter's loop contract; a type 0 token at the end shows as "end".
std::vector<std::string> lex(const std::string& text) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  std::vector<std::string> out;
  Token t;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t next = korvane::next_content_token(data, pos, text.size(), t);
    // A call that makes no progress ends the walk, so the loop cannot spin on one position.
    if (next <= pos) break;
    // A kNone token that ends at the data's end and whose last byte is no delimiter is shown as
    // "end". Trailing spaces, a trailing comment and an unclosed "<</A 1" all take this path,
    // while a final "}" shows as "stray".
    if (t.type == Token::kNone && next == text.size() && !korvane::is_pdf_delimiter(
                                                            static_cast<uint8_t>(text[next - 1]))) {
      out.push_back("end");
    } else {
      out.push_back(describe(t));
    }
    pos = next;
  }
  return out;
}

struct LexCase {
  const char* name;
  std::string input;
  std::vector<std::string> tokens;
};

TEST(ContentTokens, EveryKindAndDamagedInput) {
  // Octal escapes take up to three digits, so \0053 gives 05 then 33. An odd hex digit count pads
  // with 0, so <ABC> becomes <ABC0>.
  const LexCase cases[] = {
      {"operators and numbers", "BT 1 -2.5 +.5 Td ET", {"op:BT", "1", "-2.5", "0.5", "op:Td", "op:ET"}},
      {"number stops at second point", "1.2.3", {"1.2"}},
      {"lone sign and point are 0", "- . +", {"0", "0", "0"}},
      {"two minus signs", "--5", {"0", "-5"}},
      {"no exponents", "1e5", {"1", "op:e5"}},
      {"beyond double range", std::string(400, '9') + " 0." + std::string(400, '0') + "1",
       {"inf", "0"}},
      {"nested literal", "(a(b)c)", {"<6128622963>"}},
      {"escaped paren and octal", "(x\\)\\101)", {"<782941>"}},
      {"octal takes three digits", "(\\0053\\777)", {"<0533FF>"}},
      {"escapes", "(\\n\\r\\t\\b\\f\\q)", {"<0A0D09080C71>"}},
      {"line continuation CRLF", "(ab\\\r\ncd)", {"<61626364>"}},
      {"trailing backslash kept", "(ab\\", {"<61625C>"}},
      {"unterminated literal", "(abc", {"<616263>"}},
      {"hex pads and skips", "<41 42 4>", {"<414240>"}},
      {"hex: a byte that is no digit counts as 0", "<4G1>", {"<4010>"}},
      {"hex three digits", "<ABC>", {"<ABC0>"}},
      {"hex as last byte", "<", {"<>"}},
      {"name keeps #20", "/A#20B /", {"/A#20B", "/"}},
      {"array drops words and strays", "[1 true 2 ) }]", {"[1 2]"}},
      {"array cut off", "[(x) 3", {"[<78> 3]"}},
      {"nested arrays", "[[1 2](x)]", {"[[1 2] <78>]"}},
      {"dictionary with >> in string", "<</A (>>) /B 1>> Tj", {"<</A (>>) /B 1>>", "op:Tj"}},
      {"nested dictionary", "<</A <</B 1>> /C <3E>>>", {"<</A <</B 1>> /C <3E>>>"}},
      {"cut dictionary takes the rest", "<</A 1", {"end"}},
      {"stray delimiters", ") > ] { }", {"stray", "stray", "stray", "stray", "stray"}},
      {"NUL is white space", std::string("q\0Q\0(a)\0Tj", 10), {"op:q", "op:Q", "<61>", "op:Tj"}},
      {"an inline image is one operator", "BI /W 1 /H 1 /BPC 8 /CS /G ID AEI Q", {"op:BI", "op:Q"}},
      {"quotes are regular", "(a) ' (b) \"", {"<61>", "op:'", "<62>", "op:\""}},
      {"comment and trailing space", "q % note\n Q  ", {"op:q", "op:Q", "end"}},
      {"trailing comment", "Q %x", {"op:Q", "end"}},
  };
  // Whole vectors are compared, so an extra, missing or reordered token fails its case.
  for (const LexCase& c : cases) {
    EXPECT_EQ(lex(c.input), c.tokens) << c.name;
  }
}

TEST(ContentTokens, StringReadersLeaveOtherPositionsAlone) {
  // The second "<" makes this a dictionary start, so it is neither a hex nor a literal string.
  const std::string text = "<<x";
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  size_t pos = 0;
  EXPECT_TRUE(korvane::read_hex_string(data, pos, text.size()).empty());
  EXPECT_EQ(pos, 0u);
  EXPECT_TRUE(korvane::read_literal_string(data, pos, text.size()).empty());
  EXPECT_EQ(pos, 0u);
  // A dictionary that never closes is no operand, and takes the rest of the data.
  Token t;
  // The call returns false and still moves pos to the end, so a caller loop does not read the same
  // bytes again.
  EXPECT_FALSE(korvane::parse_content_token(data, pos, text.size(), t));
  EXPECT_EQ(pos, text.size());
}

// About 1 MB of "[" once overflowed a worker's stack; past the cap an array is read over and
// left out.
TEST(ContentTokens, DeepArraysAreCapped) {
  // 1 << 20 is 1048576 opening brackets, with no closing bracket anywhere.
  const std::string deep(1 << 20, '[');
  const auto* data = reinterpret_cast<const uint8_t*>(deep.data());
  Token t;
  size_t pos = korvane::next_content_token(data, 0, deep.size(), t);
  // One call consumes all the input, and the levels past the cap are skipped rather than handed
  // back as further tokens.
  EXPECT_EQ(pos, deep.size());
  ASSERT_EQ(t.type, Token::kArray);
  int depth = 1;
  // Follows the first item down each level and counts the array levels that were kept.
  for (const Token* cur = &t; !cur->items.empty(); cur = &cur->items[0]) ++depth;
  EXPECT_EQ(depth, KorExtract::limits::kMaxContentArrayDepth);

  // Within the cap nothing is lost.
  const std::string ok = std::string(10, '[') + "1" + std::string(10, ']');
  EXPECT_EQ(lex(ok), std::vector<std::string>{"[[[[[[[[[[1]]]]]]]]]]"});
}

// A dictionary that never closes takes the rest of the data in one read, so a run of "<<"
// stays linear instead of being read again from each "<".
TEST(ContentTokens, UnclosedDictionariesStayLinear) {
  // There are 524288 '<' bytes, followed by 131072 "<<>>" pairs that each open and close on their
  // own. The leading run of "<<" therefore never balances.
  std::string hostile(1 << 19, '<');
  for (int i = 0; i < (1 << 17); ++i) hostile += "<<>>";
  const auto* data = reinterpret_cast<const uint8_t*>(hostile.data());
  Token t;
  // One call reaches the end, and the token it yields is no operand.
  EXPECT_EQ(korvane::next_content_token(data, 0, hostile.size(), t), hostile.size());
  EXPECT_EQ(t.type, Token::kNone);
}

TEST(ContentTokens, HugeArraysKeepABoundedNumberOfItems) {
  std::string many = "[";
  // The array holds ten numbers more than kMaxTokenArrayItems.
  for (size_t i = 0; i < korvane::limits::kMaxTokenArrayItems + 10; ++i) many += "1 ";
  many += "] Tj";
  const auto* data = reinterpret_cast<const uint8_t*>(many.data());
  Token t;
  size_t pos = korvane::next_content_token(data, 0, many.size(), t);
  EXPECT_EQ(t.items.size(), korvane::limits::kMaxTokenArrayItems);
  // The next read starts at the returned position and finds Tj. The extra items were read past,
  // not left behind as loose tokens.
  pos = korvane::next_content_token(data, pos, many.size(), t);
  EXPECT_EQ(t.keyword, "Tj");
}

}  // namespace
