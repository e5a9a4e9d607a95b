#include "extract/content_lexer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "extract/extract_limits.h"
#include "pdf/content_stream_end.h"

namespace {

using KorExtract::ContentOperand;
using KorExtract::read_operand;
using KorExtract::read_operator_keyword;
using KorExtract::skip_inline_image;

std::vector<uint8_t> B(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A compact picture of an operand: 1.5, /Name, (bytes), [a b], <<raw>>.
std::string describe(const ContentOperand& op) {
  switch (op.kind) {
    case 0: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", op.number);
      return buf;
    }
    case 1:
      return std::string(1, '/').append(op.name);
    case 2: {
      std::string s = "(";
      for (uint8_t b : op.bytes) {
        if (b >= 0x20 && b < 0x7F) {
          s += static_cast<char>(b);
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", b);
          s += buf;
        }
      }
      return s + ")";
    }
    case 3: {
      std::string s = "[";
      for (size_t i = 0; i < op.items.size(); ++i) {
        if (i > 0) s += ' ';
        s += describe(op.items[i]);
      }
      return s + "]";
    }
    case 4:
      return op.raw;
    default:
      return "?";
  }
}

struct OperandCase {
  std::string input;
  bool ok;
  std::string operand;  // describe() of the result when ok
  size_t end;           // pos afterwards
};

TEST(ReadOperand, TableOfCases) {
  const OperandCase cases[] = {
      // Numbers: the run of digits and points after one sign; no exponent, no hex, no locale.
      {"42 ", true, "42", 2},
      {"  -3.25", true, "-3.25", 7},
      {"+.5", true, "0.5", 3},
      {"-", true, "0", 1},
      {"+", true, "0", 1},
      {".", true, "0", 1},
      {"1.5.3", true, "1.5", 5},
      {"1e3", true, "1", 1},
      {"0x10", true, "0", 1},
      {"4.", true, "4", 2},
      {"--5", true, "0", 1},
      {"12/F1", true, "12", 2},
      {"1" + std::string(400, '0'), true, "inf", 401},
      {"-1" + std::string(400, '0'), true, "-inf", 402},
      {"0." + std::string(400, '0') + "1", true, "0", 403},
      {"0000000000000000000000000000000000000000007.5", true, "7.5", 45},
      // Names: bytes as written, up to white space or a delimiter.
      {"/F1 12 Tf", true, "/F1", 3},
      {"/A#20B", true, "/A#20B", 6},
      {"/ x", true, "/", 1},
      {"/a/b", true, "/a", 2},
      {"/x\xff\"y(", true, "/x\xff\"y", 5},
      {std::string("/n\0m", 4), true, "/n", 2},  // NUL is white space
      // Literal strings: escapes, balanced nesting, cut at the end of data.
      {"(a\\)b\\n\\101\\\\)", true, "(a)b\\x0AA\\)", 14},
      {"(x(y)z) Tj", true, "(x(y)z)", 7},
      {"(line\\\r\nnext)", true, "(linenext)", 13},
      {"(open", true, "(open)", 5},
      // Hexadecimal strings: white space ignored, an odd digit padded, cut at the end.
      {"<48 65 6C6C 6f>", true, "(Hello)", 15},
      {"<414>", true, "(A@)", 5},
      {"<4142", true, "(AB)", 5},
      {"<", true, "()", 1},
      // Arrays: any nesting, keywords and stray bytes vanish, unclosed keeps what it read.
      {"[1 (s) /N [2]] TJ", true, "[1 (s) /N [2]]", 14},
      {"[1 true 2]", true, "[1 2]", 10},
      {"[(a) -120 (b)]", true, "[(a) -120 (b)]", 14},
      {"[1 ) } 2]", true, "[1 2]", 9},
      {"[1 2", true, "[1 2]", 4},
      {"[<< /A 1 >> 3]", true, "[<< /A 1 >> 3]", 14},
      {"[<< /A", true, "[]", 6},
      {"[ % c ] \n 5]", true, "[5]", 12},
      // Dictionaries: strings and comments inside do not count, nested ones do.
      {"<< /A (>>) /B << /C 1 >> >> BDC", true, "<< /A (>>) /B << /C 1 >> >>", 27},
      {"<</ActualText <FEFF0041>>>", true, "<</ActualText <FEFF0041>>>", 26},
      {"<< /A 1 % >>\n>>", true, "<< /A 1 % >>\n>>", 15},
      {"<< /A 1", false, "", 7},
      {"<<", false, "", 2},
      // No operand: keywords, closing delimiters, other punctuation, the end of data.
      {"  BT", false, "", 2},
      {"] 1", false, "", 0},
      {")", false, "", 0},
      {"'", false, "", 0},
      {"*", false, "", 0},
      {"\x80", false, "", 0},
      {"  % only a comment", false, "", 18},
      {"", false, "", 0},
  };
  for (const OperandCase& c : cases) {
    SCOPED_TRACE(c.input);
    const std::vector<uint8_t> data = B(c.input);
    size_t pos = 0;
    ContentOperand op;
    ASSERT_EQ(read_operand(data, pos, op), c.ok);
    if (c.ok) {
      EXPECT_EQ(describe(op), c.operand);
    }
    EXPECT_EQ(pos, c.end);
  }
}

// Numbers of every length and point position convert exactly as the standard conversion
// of their run of digits and points does.
TEST(ReadOperand, NumbersMatchTheStandardConversion) {
  uint32_t seed = 99;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int k = 0; k < 200000; ++k) {
    std::string run;
    const uint32_t length = 1 + next(20);
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t pick = next(14);
      run += pick < 10 ? static_cast<char>('0' + pick) : pick < 12 ? '.' : pick == 12 ? '0' : '9';
    }
    double expected = 0;
    const auto r = std::from_chars(run.data(), run.data() + run.size(), expected,
                                   std::chars_format::fixed);
    if (r.ec != std::errc()) continue;  // no digits, or out of range: the table covers those
    const std::vector<uint8_t> data = B("-" + run);
    size_t pos = 0;
    ContentOperand op;
    ASSERT_TRUE(read_operand(data, pos, op)) << run;
    ASSERT_EQ(op.kind, 0) << run;
    EXPECT_EQ(op.number, -expected) << run;
    EXPECT_EQ(pos, data.size()) << run;
  }
}

TEST(ReadOperand, DeepArraysAreCutAtTheLimitWithoutRecursion) {
  const int limit = KorExtract::limits::kMaxContentArrayDepth;
  // Nesting within the limit is read whole.
  std::string fits = std::string(limit, '[') + "7" + std::string(limit, ']') + " x";
  size_t pos = 0;
  ContentOperand op;
  ASSERT_TRUE(read_operand(B(fits), pos, op));
  EXPECT_EQ(pos, fits.size() - 2);
  const ContentOperand* cur = &op;
  for (int i = 1; i < limit; ++i) {
    ASSERT_EQ(cur->items.size(), 1u);
    cur = &cur->items[0];
  }
  EXPECT_EQ(describe(*cur), "[7]");

  // One level more: the deepest array is read over and left out; what follows it stays.
  std::string deeper = "[1 " + std::string(limit, '[') + "(])" + std::string(limit, ']') +
                       " 2] 3";
  pos = 0;
  op = ContentOperand();
  ASSERT_TRUE(read_operand(B(deeper), pos, op));
  EXPECT_EQ(pos, deeper.size() - 2);
  ASSERT_EQ(op.items.size(), 3u);
  EXPECT_EQ(describe(op.items[0]), "1");
  EXPECT_EQ(describe(op.items[2]), "2");

  // A million opening brackets neither overflow the stack nor build a million records.
  const std::string hostile(1000000, '[');
  pos = 0;
  op = ContentOperand();
  ASSERT_TRUE(read_operand(B(hostile), pos, op));
  EXPECT_EQ(pos, hostile.size());
}

TEST(ReadOperand, ElementsBeyondTheBudgetAreDropped) {
  const size_t budget = KorExtract::limits::kMaxContentArrayItems;
  std::string text = "[";
  for (size_t i = 0; i < budget + 10; ++i) text += "[1]";
  text += "] Q";
  size_t pos = 0;
  ContentOperand op;
  ASSERT_TRUE(read_operand(B(text), pos, op));
  EXPECT_EQ(pos, text.size() - 2);  // the whole array is read over
  // Every kept element counts, the nested numbers too.
  EXPECT_EQ(op.items.size(), budget / 2);
}

bool same_record(const ContentOperand& a, const ContentOperand& b) {
  if (a.kind != b.kind || a.number != b.number || a.name != b.name || a.bytes != b.bytes ||
      a.raw != b.raw || a.items.size() != b.items.size()) {
    return false;
  }
  for (size_t i = 0; i < a.items.size(); ++i) {
    if (!same_record(a.items[i], b.items[i])) return false;
  }
  return true;
}

// The interpreter reads into used records to keep their buffers: whatever a record held
// before, every field comes out as from a fresh record.
TEST(ReadOperand, UsedRecordReadsLikeAFreshOne) {
  const std::vector<std::string> inputs = {
      "(a longer string than the next one)", "(x)", "[(ab) -20 (cdef) 3 [(n) /N] (g)]",
      "[(z)]", "[]", "/Name", "12.5", "<< /ActualText (t) >>", "<4142>", "BT", "[1 [2 [3]]]",
      "<< /Open"};
  for (const std::string& before : inputs) {
    for (const std::string& input : inputs) {
      const std::vector<uint8_t> used_bytes = B(before);
      const std::vector<uint8_t> bytes = B(input);
      ContentOperand used;
      size_t pos = 0;
      (void)read_operand(used_bytes, pos, used);
      ContentOperand fresh;
      size_t fresh_pos = 0;
      const bool fresh_ok = read_operand(bytes, fresh_pos, fresh);
      pos = 0;
      EXPECT_EQ(read_operand(bytes, pos, used), fresh_ok) << before << " then " << input;
      EXPECT_EQ(pos, fresh_pos) << before << " then " << input;
      if (fresh_ok) EXPECT_TRUE(same_record(used, fresh)) << before << " then " << input;
    }
  }
}

TEST(ReadOperatorKeyword, RunsOfRegularBytes) {
  struct Case {
    std::string input;
    bool ok;
    std::string keyword;
    size_t end;
  } cases[] = {
      {"T* ", true, "T*", 2},
      {"' ", true, "'", 1},
      {"\"", true, "\"", 1},
      {"BT/F1", true, "BT", 2},
      {"e5 Tf", true, "e5", 2},
      {") q", false, "", 1},
      {"} q", false, "", 1},
      {"  ", false, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    size_t pos = 0;
    std::string keyword;
    EXPECT_EQ(read_operator_keyword(B(c.input), pos, keyword), c.ok);
    if (c.ok) {
      EXPECT_EQ(keyword, c.keyword);
    }
    EXPECT_EQ(pos, c.end);
  }
}

// The keyword after the image, or "<end>" when the image runs to the end of data.
std::string after_inline_image(const std::string& content) {
  const std::vector<uint8_t> data = B(content);
  size_t pos = content.find("BI");
  if (pos == std::string::npos) return "<no BI>";
  pos += 2;
  skip_inline_image(data, pos);
  std::string keyword;
  ContentOperand op;
  if (read_operand(data, pos, op)) return "operand " + describe(op);
  if (!read_operator_keyword(data, pos, keyword)) return "<end>";
  return keyword;
}

TEST(SkipInlineImage, TableOfCases) {
  const struct {
    std::string content;
    std::string next;
  } cases[] = {
      {"BI /W 2 /H 1 /BPC 8 /CS /G ID \xff\x45 EI Q", "Q"},
      {std::string("BI /W 1 ID\r\n\0 EI Q", 18), "Q"},
      // Where the dictionary does not give the data's size, the data ends at an EI that white
      // space or a delimiter precedes; after a letter EI is image data.
      {"BI /W 1 ID aEI bEI EI Q", "Q"},
      {"BI /W 1 ID ]EI EI Q", "EI"},
      // Where it does, the data is passed over whole and the first EI after it ends the image.
      {"BI /W 4 /H 1 /BPC 8 /CS /G ID  EI( EI Q", "Q"},
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID aEI Q", "Q"},
      {"BI /W 1 ID x EIx EI Q", "Q"},
      {"BI /W 1 ID x EI/Q", "operand /Q"},
      {"BI /W 1 ID x EI", "<end>"},
      {"BI /W 1 ID xx", "<end>"},
      // ID directly followed by a delimiter: the delimiter is image data.
      {"BI /W 1 ID(x EI Q", "Q"},
      // ID and EI inside the dictionary's strings, names or longer keywords are not keywords.
      {"BI /ID (ID) /W 1 XID ID x EI Q", "Q"},
      // A BI without ID searches on, past its own EI and any content.
      {"BI /W 1 EI q ID y EI Q", "Q"},
      {"BI /W 1 << /A", "<end>"},
      {"BI", "<end>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(after_inline_image(c.content), c.next);
  }
}

TEST(SkipInlineImage, ExactPositions) {
  // ID, one space, the data bytes FF 45, a space, EI: the scan ends just after EI.
  const std::string text = std::string("BI /W 2 ID \xff\x45 EI Q");
  size_t pos = 2;
  skip_inline_image(B(text), pos);
  EXPECT_EQ(pos, text.find(" Q"));

  // CR LF after ID is one white-space unit: image data starting with " EI" ends at once.
  const std::string crlf = "BI ID\r\n EI Q";
  pos = 2;
  skip_inline_image(B(crlf), pos);
  EXPECT_EQ(pos, crlf.find(" Q"));
}

// The saved-state count reads content as the interpreter's operand reader does: held to a
// loop over that reader on content built from the pieces where two readers could part.
KorExtract::GraphicsStateBalance reader_balance(const std::vector<uint8_t>& content) {
  KorExtract::GraphicsStateBalance balance;
  size_t pos = 0;
  ContentOperand operand;
  std::string keyword;
  while (pos < content.size()) {
    if (read_operand(content, pos, operand)) continue;
    if (pos >= content.size()) break;
    if (!read_operator_keyword(content, pos, keyword)) continue;
    if (keyword == "q") {
      ++balance.left_open;
    } else if (keyword == "Q") {
      if (balance.left_open > 0) {
        --balance.left_open;
      } else {
        ++balance.unmatched_restores;
      }
    } else if (keyword == "BI") {
      skip_inline_image(content, pos);
    }
  }
  return balance;
}

TEST(GraphicsStateBalance, AgreesWithTheOperandReaderOnRandomContent) {
  const std::vector<std::string> pieces = {
      "q", "Q", " ", "\n", "\r", std::string(1, '\0'), "(", ")", "\\", "<", ">", "<<", ">>",
      "[", "]", "{", "}", "/", "%", "1", "-", "+", ".", "x", "BI", "ID", "EI", "Tj", "cm",
      "/W 1 /H 1 /BPC 8 /CS /G ", "/F /AHx ", "4"};
  std::mt19937 rng(20261216);
  for (int i = 0; i < 50000; ++i) {
    std::string text;
    const size_t count = rng() % 40;
    for (size_t k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
    const std::vector<uint8_t> content = B(text);
    const KorExtract::GraphicsStateBalance balance = KorExtract::graphics_state_balance(content);
    const KorExtract::GraphicsStateBalance reference = reader_balance(content);
    ASSERT_EQ(balance.unmatched_restores, reference.unmatched_restores)
        << testing::PrintToString(text);
    ASSERT_EQ(balance.left_open, reference.left_open) << testing::PrintToString(text);
  }
}

}  // namespace
