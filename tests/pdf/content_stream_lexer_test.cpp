/*
 * Tests ContentLexer, the tokenizer for PDF content streams. Most tests render every token as a
 * kind letter followed by its quoted bytes and compare whole strings. Others check skip_container,
 * which moves past an array or dictionary given its opening token. Others check the helpers that
 * give a token's value: content_number_value and the literal and hex string decoders. Inline
 * images are also compared with inline_image_span, which finds an image's data from the position
 * after BI. The image token must end exactly where that data and its EI end, so that the following
 * Q is read as an operator.
 */
#include "pdf/content_stream_lexer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/inline_image_end.h"

namespace {

using KorExtract::ContentLexer;
using KorExtract::ContentToken;
using KorExtract::ContentTokenKind;

// Each token as its kind's letter and its bytes: n number, / name, ( string, < hex string,
// [ ] array brackets, { } dictionary brackets, k keyword, I inline image, x stray; a "!"
// after the letter marks a token that ran to the end of the data unclosed.
std::string tokens_of(const std::string& text) {
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  ContentLexer lexer(data, text.size());
  std::string out;
  for (;;) {
    const ContentToken t = lexer.next();
    if (t.kind == ContentTokenKind::kEnd) {
      // The final kEnd token must begin at the data size, so the lexer cannot stop early and
      // silently drop trailing bytes.
      EXPECT_EQ(t.begin, text.size());
      break;
    }
    // Every token other than kEnd must cover at least one byte.
    EXPECT_LT(t.begin, t.end);
    char letter = '?';
    switch (t.kind) {
      case ContentTokenKind::kNumber: letter = 'n'; break;
      case ContentTokenKind::kName: letter = '/'; break;
      case ContentTokenKind::kString: letter = '('; break;
      case ContentTokenKind::kHexString: letter = '<'; break;
      case ContentTokenKind::kArrayOpen: letter = '['; break;
      case ContentTokenKind::kArrayClose: letter = ']'; break;
      case ContentTokenKind::kDictOpen: letter = '{'; break;
      case ContentTokenKind::kDictClose: letter = '}'; break;
      case ContentTokenKind::kKeyword: letter = 'k'; break;
      case ContentTokenKind::kInlineImage: letter = 'I'; break;
      case ContentTokenKind::kStray: letter = 'x'; break;
      // kEnd never reaches this switch because of the break above; it is listed so that the switch
      // names every kind.
      case ContentTokenKind::kEnd: break;
    }
    if (!out.empty()) out += ' ';
    out += letter;
    // For example, an unclosed "(x" prints as (!"(x".
    if (!t.closed) out += '!';
    out += '"' + text.substr(t.begin, t.end - t.begin) + '"';
  }
  return out;
}

// Cases write '@' where a NUL byte belongs, since a string built from a literal stops at its first
// NUL. This puts each NUL back.
std::string nul(std::string text) {
  for (char& c : text) {
    if (c == '@') c = '\0';
  }
  return text;
}

// White space: NUL stands between tokens as every reader takes it; VT and other control bytes
// are regular, as they are to readers.
TEST(ContentStreamLexer, WhiteSpaceAndComments) {
  struct Case {
    std::string text, tokens;
  };
  // Vertical tab and 0x01 are regular bytes, so each joins the keyword that follows it. A comment
  // ends at CR or LF, so "% Q Q\rQ" leaves only the last Q.
  const Case cases[] = {
      {nul("(S)@Tj"), "(\"(S)\" k\"Tj\""},
      {nul("Tj@ET"), "k\"Tj\" k\"ET\""},
      {nul("/F1@12 Tf"), "/\"/F1\" n\"12\" k\"Tf\""},
      {nul("72@700@Td"), "n\"72\" n\"700\" k\"Td\""},
      {nul("]@TJ"), "]\"]\" k\"TJ\""},
      {"(a)\vTj", "(\"(a)\" k\"\vTj\""},
      {"(a)\x01Tj", "(\"(a)\" k\"\x01Tj\""},
      {"q % Q Q\rQ %x\nq", "k\"q\" k\"Q\" k\"q\""},
      {"% only", ""},
      {"\t\n\f\r ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << testing::PrintToString(c.text);
}

TEST(ContentStreamLexer, TokensAndTheirSpans) {
  struct Case {
    std::string text, tokens;
  };
  // "1.5.3" stays one number token, and a lone "+" is a number too. "1e3" splits into the number 1
  // and the keyword e3, because no exponent is read. A bare "/" is an empty name. "BIx" is a
  // keyword, while "BI" alone starts an inline image that, without ID, runs unclosed to the end.
  const Case cases[] = {
      {"1.5.3 -.5 + 1e3", "n\"1.5.3\" n\"-.5\" n\"+\" n\"1\" k\"e3\""},
      {"1q 2.5Q", "n\"1\" k\"q\" n\"2.5\" k\"Q\""},
      {"/A#20B/ /C", "/\"/A#20B\" /\"/\" /\"/C\""},
      {"(a(b)c) (\\)) (x", "(\"(a(b)c)\" (\"(\\))\" (!\"(x\""},
      {"<41 42><43", "<\"<41 42>\" <!\"<43\""},
      {"<<>> << /A [1] >>", "{\"<<\" }\">>\" {\"<<\" /\"/A\" [\"[\" n\"1\" ]\"]\" }\">>\""},
      {") > } { ]", "x\")\" x\">\" x\"}\" x\"{\" ]\"]\""},
      {"T* ' \" BT/F1", "k\"T*\" k\"'\" k\"\"\" k\"BT\" /\"/F1\""},
      {"BIx BI", "k\"BIx\" I!\"BI\""},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << testing::PrintToString(c.text);
}

TEST(ContentStreamLexer, ContainersAreSkippedAsOperandReadersReadThem) {
  struct Case {
    std::string text;
    bool closed;
    std::string after;  // the token after the container
  };
  // skip_container returns true when the matching close is found, and the next token is then q. On
  // false, the next token has empty text, meaning the data ran out. Brackets inside a literal or
  // hex string count for nothing.
  const Case cases[] = {
      {"[ 1 [ 2 ] (]) <5D> ] q", true, "q"},
      {"[ << /A ] >> ] q", true, "q"},      // a "]" inside a dictionary closes nothing
      {"<< /A [ >> q", true, "q"},          // nor does a missing "]" hold a dictionary open
      {"<< /A (>>) << >> >> q", true, "q"},
      {"[ 1 2", false, ""},
      {"<< /A 1", false, ""},
  };
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const uint8_t*>(c.text.data());
    ContentLexer lexer(data, c.text.size());
    const ContentToken open = lexer.next();
    EXPECT_EQ(lexer.skip_container(open), c.closed) << c.text;
    const ContentToken after = lexer.next();
    EXPECT_EQ(std::string(lexer.text(after)), c.after) << c.text;
  }
}

TEST(ContentStreamLexer, ValuesOfTokens) {
  // Only the first dot counts, so "1.5.3" reads as 1.5.
  EXPECT_EQ(KorExtract::content_number_value("1.5.3"), 1.5);
  // A lone sign gives 0.
  EXPECT_EQ(KorExtract::content_number_value("-"), 0);
  EXPECT_EQ(KorExtract::content_number_value("+.5"), 0.5);
  EXPECT_EQ(KorExtract::content_number_value("-12"), -12);
  EXPECT_EQ(KorExtract::content_number_value("0.1"), 0.1);
  // The result must match the double the compiler makes of the same literal, so digits beyond a
  // double's precision round the same way.
  EXPECT_EQ(KorExtract::content_number_value("123456789012345678.25"), 123456789012345678.25);
  // 400 nines overflow a double and give infinity.
  EXPECT_TRUE(std::isinf(KorExtract::content_number_value(std::string(400, '9'))));
  struct Case {
    std::string text;
    std::vector<uint8_t> bytes;
  };
  // "\101" is octal for A. "\0053" shows that an octal escape stops after three digits, leaving 3.
  // "\q" drops the backslash. A backslash before CR LF yields nothing, and an unclosed string
  // keeps its trailing backslash. An odd final hex digit is padded with 0, so "4>" gives 0x40.
  const Case cases[] = {
      {"(a(b)c)", {'a', '(', 'b', ')', 'c'}},
      {"(\\101\\0053\\n\\\\\\q)", {'A', 5, '3', '\n', '\\', 'q'}},
      {"(a\\\r\nb)", {'a', 'b'}},
      {"(a\\", {'a', '\\'}},
      {"<41 42 4>", {0x41, 0x42, 0x40}},
      {"<4G>", {0x40}},  // a byte that is no digit counts as 0, as readers take it
      {"<41", {0x41}},
  };
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const uint8_t*>(c.text.data());
    ContentLexer lexer(data, c.text.size());
    const ContentToken token = lexer.next();
    std::vector<uint8_t> bytes;
    // Every row that is not a literal string is a hex string, so the else branch covers the rest.
    if (token.kind == ContentTokenKind::kString) {
      KorExtract::append_literal_string_bytes(data, token, bytes);
    } else {
      KorExtract::append_hex_string_bytes(data, token, bytes);
    }
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
}

std::string deflated(const std::string& data) {
  // compressBound gives the largest size compress can produce. compress then sets size to the
  // bytes it actually used, and resize trims the rest.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size,
           reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

// Inline images by filter and length: each image is followed by " Q"; the test is where the
// image token ends and that the Q after it is read as an operator.
TEST(ContentStreamLexer, InlineImagesEndWhereTheirDecodingEnds) {
  struct Case {
    const char* name;
    std::string image;  // BI ... EI
    std::string data;   // the image's data as the span gives it
  };
  // The deflated bytes are binary, so this image's end has to come from decoding them, with EI
  // placed right after them.
  const std::string flate = deflated("\x80\x81\x82");
  // In "rows rounded up to a byte", 10 one-bit samples need 2 bytes per row, and two rows need 4
  // bytes: "AB E". With /W 6 at 8 bits, six bytes " EI(x " follow the single space after ID. /L 3
  // gives the length "EIx" directly.
  const Case cases[] = {
      {"unfiltered, EI after white space", "BI /W 1 /H 1 /BPC 8 /CS /G ID A EI", "A"},
      {"unfiltered, EI right after the data", "BI /W 1 /H 1 /BPC 8 /CS /G ID AEI", "A"},
      {"unfiltered, EI inside the data", "BI /W 6 /H 1 /BPC 8 /CS /G ID  EI(x EI", " EI(x "},
      {"rows rounded up to a byte", "BI /W 10 /H 2 /BPC 1 /IM true ID AB EI EI", "AB E"},
      {"full names", "BI /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB ID "
                     "abcEIf EI", "abcEIf"},
      {"indexed space", "BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <000000FFFFFF>] ID ab EI", "ab"},
      {"a space of the resources: /L", "BI /W 1 /H 1 /BPC 8 /CS /Cs1 /L 3 ID EIx EI", "EIx"},
      {"a space of the resources: EI token", "BI /W 1 /H 1 /BPC 8 /CS /Cs1 ID xEI EI", "xEI "},
      {"ASCIIHex", "BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx ID 41>EI", "41>"},
      {"ASCIIHex in an array", "BI /W 1 /H 1 /BPC 8 /CS /G /F [/AHx] ID 4 1 > EI", "4 1 >"},
      {"ASCII85", "BI /W 1 /H 1 /BPC 8 /CS /G /F /A85 ID 5l~>EI", "5l~>"},
      {"RunLength", "BI /W 2 /H 1 /BPC 8 /CS /G /F /RL ID \x01" "EI\x80" "EI", "\x01" "EI\x80"},
      {"Flate", "BI /W 3 /H 1 /BPC 8 /CS /G /F /Fl ID " + flate + "EI", flate},
      {"unknown filter: EI token", "BI /W 1 /H 1 /F /DCT ID xx EIx yEI EI", "xx EIx yEI "},
      {"NUL in the data", nul("BI /W 3 /H 1 /BPC 8 /CS /G ID A@B EI"), nul("A@B")},
      {"CR LF after ID", "BI /W 1 /H 1 /BPC 8 /CS /G ID\r\nA EI", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each image is tried before a space, a NUL and a LF, and each separator must end it.
    for (const std::string after : {std::string(" Q"), nul("@Q"), std::string("\nQ")}) {
      const std::string text = "q " + c.image + after;
      const auto* data = reinterpret_cast<const uint8_t*>(text.data());
      ContentLexer lexer(data, text.size());
      (void)lexer.next();
      const ContentToken image = lexer.next();
      ASSERT_EQ(image.kind, ContentTokenKind::kInlineImage);
      EXPECT_TRUE(image.closed);
      EXPECT_EQ(std::string(lexer.text(image)), c.image);
      const KorExtract::InlineImageSpan span =
          KorExtract::inline_image_span(data, text.size(), image.begin + 2);
      EXPECT_EQ(text.substr(span.data_begin, span.data_end - span.data_begin), c.data);
      // Q must come out as the next token on its own.
      EXPECT_EQ(std::string(lexer.text(lexer.next())), "Q");
    }
  }
}

TEST(ContentStreamLexer, InlineImageWithoutItsEndTakesTheRest) {
  // Each case stops the image from ending: "EIQ" is not EI followed by a separator, the second
  // case has no ID, 81 bytes are needed where fewer exist, and hex data never meets ">". In every
  // case the token stays unclosed and reaches the data's end.
  for (const std::string text :
       {"BI /W 1 /H 1 /BPC 8 /CS /G ID A EIQ BT (t) Tj ET", "BI /W 1 /H 1 Q BT (t) Tj ET",
        "BI /W 9 /H 9 /BPC 8 /CS /G ID A EI Q", "BI /F /AHx ID 41 42"}) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    ContentLexer lexer(data, text.size());
    const ContentToken image = lexer.next();
    EXPECT_EQ(image.kind, ContentTokenKind::kInlineImage) << text;
    EXPECT_FALSE(image.closed) << text;
    EXPECT_EQ(image.end, text.size()) << text;
  }
}

// A byte that its filter cannot decode breaks the data off: the renderer drops the image
// there and reads on from the next byte, as poppler does after the data it decoded.
TEST(ContentStreamLexer, InlineImageBrokenOffByABadByte) {
  // The image still counts as closed after its data is cut off, and lexing resumes right after the
  // bad byte, so Q is the next token.
  for (const std::string text : {"BI /F /AHx ID 4142EI Q", "BI /F /A85 ID 9j{ Q",
                                 "BI /F [/AHx /Fl] ID 41 x Q"}) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    ContentLexer lexer(data, text.size());
    const ContentToken image = lexer.next();
    EXPECT_EQ(image.kind, ContentTokenKind::kInlineImage) << text;
    EXPECT_TRUE(image.closed) << text;
    EXPECT_EQ(std::string(lexer.text(lexer.next())), "Q") << text;
  }
}

}  // namespace
