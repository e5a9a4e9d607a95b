#include "pdf/content_reader_stops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using KorExtract::ContentReaderStops;

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string repeat(const std::string& unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// Each shape as MuPDF 1.21 and poppler 22.12 were seen to read it when text followed.
TEST(ContentReaderStops, WhereReadersStop) {
  struct Case {
    std::string content;
    std::string short_operator;  // empty: none
    size_t endstream;            // offset, or kNone
    size_t syntax_errors;
  };
  const size_t kNone = ContentReaderStops::kNone;
  const std::vector<Case> cases = {
      {"BT /F1 12 Tf 72 700 Td (a) Tj [(b) 2 (c)] TJ ET", "", kNone, 0},
      {"q 1 0 0 1 0 0 cm 0 0 m 10 10 l S Q /P << /MCID 0 >> BDC EMC", "", kNone, 0},
      {"0 0 1 rg 1 sc 0.5 0.5 scn sc /P0 SCN", "", kNone, 0},  // colours take what they need
      // Operators short of operands: poppler reads nothing after them.
      {"1 m", "m", kNone, 0},
      {"10 10 l 1 2 3 cm", "cm", kNone, 0},
      {"/Span BDC EMC", "BDC", kNone, 0},
      {"BT ' ET", "'", kNone, 0},
      {"BT 1 (x) \" ET", "\"", kNone, 0},
      {"BX 1 m EX", "m", kNone, 0},  // also where unknown operators are allowed
      // What ends the operands before them: another operator, an image, "]" or ">>".
      {"100 zz 200 m", "m", kNone, 1},
      {"100 BI /W 1 /H 1 /BPC 8 /CS /G ID A EI 200 m", "m", kNone, 0},
      {"100 200 ] m", "m", kNone, 1},
      {"100 >> m", "m", kNone, 1},
      // What counts as one of them: a stray byte, a value of any kind, a reference.
      {"100 ) m", "", kNone, 1},
      {"100 } m 1 { l", "", kNone, 2},
      {"100 true m (a) [1] /N << >> re", "", kNone, 1},
      {"1 2 R 5 m", "", kNone, 1},
      {"1 R m", "m", kNone, 1},
      // endstream ends the content to MuPDF, wherever it stands outside values.
      {"(a) Tj endstream (b) Tj", "", 7, 1},
      {"(endstream) Tj [endstream] TJ /P << /A endstream >> BDC EMC", "", kNone, 0},
      // MuPDF's syntax errors: stray bytes, closings of nothing, structure keywords, unknown
      // keywords outside BX ... EX, ID and EI outside an image.
      {") } { > ] >>", "", kNone, 6},
      {"true false null obj endobj stream xref trailer startxref", "", kNone, 9},
      {"zz EI ID BX zz EI EX zz BX BX obj EX", "", kNone, 5},
      {"EX zz", "", kNone, 0},  // MuPDF's count of BX ... EX below zero is not zero either
      {"(a) Tj % ) ] zz\n", "", kNone, 0},
      {"[ zz ] TJ << /A zz >> gs", "", kNone, 0},  // inside values: not counted
      {repeat(") ", 150), "", kNone, 150},
      {"", "", kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content));
    const ContentReaderStops stops = KorExtract::content_reader_stops(bytes_of(c.content));
    if (c.short_operator.empty()) {
      EXPECT_EQ(stops.short_operator, kNone);
    } else {
      ASSERT_NE(stops.short_operator, kNone);
      EXPECT_EQ(c.content.substr(stops.short_operator,
                                 stops.short_operator_end - stops.short_operator),
                c.short_operator);
    }
    EXPECT_EQ(stops.endstream, c.endstream);
    EXPECT_EQ(stops.syntax_errors, c.syntax_errors);
  }
}

}  // namespace
