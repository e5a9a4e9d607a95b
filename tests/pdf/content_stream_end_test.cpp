#include "pdf/content_stream_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using KorExtract::ContentReaderStops;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string repeat(const std::string& unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(GraphicsStateBalance, CountsAsTheInterpreterReads) {
  struct Case {
    std::string content;
    size_t unmatched_restores, left_open;
  };
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"q 0.1 0 0 0.1 0 0 cm q", 0, 2},
      {"q Q q Q", 0, 0},
      {"Q Q q", 2, 1},  // a Q with nothing saved restores nothing, and counts apart
      {"Q 0.5 0 0 0.5 0 0 cm", 1, 0},
      {"q Q Q q q Q", 1, 1},
      {"q (q q) Tj [(q) 2 (Q)] TJ << /q 1 >> BDC", 0, 1},
      {"q % q q\nQ", 0, 0},
      {"qq q\tQQ", 0, 1},  // qq and QQ are other operators
      {std::string("q\0Q\0Q", 5), 1, 0},  // NUL is white space between operators
      {"BI /W 1 /H 1 ID Q Q EI q", 0, 1},
      // The data of an image with a known size is passed over whole, "EI" in it or not.
      {"BI /W 4 /H 1 /BPC 8 /CS /G ID  EI EI q", 0, 1},
      {"q BI /W 1 /H 1 /BPC 8 /CS /G ID AEI Q", 0, 0},
      {"q (unclosed Q Q", 0, 1},
      // A number ends where its digits do: the operator after it counts.
      {"1q 2.5Q -q", 0, 1},
      {"q/Q Q", 0, 0},  // the name /Q, then the operator
      {"q [ q [ Q ] q ] Q", 0, 0},
      {"q [ (]) Q ] Q", 0, 0},       // a bracket inside a string closes nothing
      {"q [ <5D> Q ] Q", 0, 0},      // nor one inside a hexadecimal string
      {"q << /A (>>) /B <<>> Q >> Q", 0, 0},
      {"q << /A % >> Q\n >> Q", 0, 0},  // a comment inside a dictionary
      {"q (a \\) Q) (b (Q) c) Q", 0, 0},
      {"q <<", 0, 1},         // a dictionary that never closes takes the rest
      {"q << Q Q", 0, 1},
      {"q [ Q Q", 0, 1},      // so does an array
      {"Q ] ) > } { q", 1, 1},  // stray delimiters are passed over
      {"q <41 Q", 0, 1},      // a hexadecimal string that never closes
      {"q\r% Q\rQ", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const KorExtract::GraphicsStateBalance balance =
        KorExtract::graphics_state_balance(bytes_of(c.content));
    EXPECT_EQ(balance.unmatched_restores, c.unmatched_restores);
    EXPECT_EQ(balance.left_open, c.left_open);
  }
}

// Marked content left open: whatever follows is still inside it.
TEST(GraphicsStateBalance, CountsMarkedContentLeftOpen) {
  struct Case {
    std::string content;
    size_t open_marked_content;
  };
  const std::vector<Case> cases = {
      {"/Span << /ActualText (x) >> BDC (a) Tj EMC", 0},
      {"/OC /oc1 BDC /Artifact BMC EMC", 1},
      {"EMC EMC /P BMC", 1},  // an EMC with nothing open ends nothing
      {"/P BMC [ EMC ] (EMC) Tj << /A EMC >> BDC", 2},  // nor one inside a value
      {"BMCX /P BMC BDC EMC", 1},
      {"BI /W 1 /H 1 ID EMC EI /P BMC", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(KorExtract::graphics_state_balance(bytes_of(c.content)).open_marked_content,
              c.open_marked_content);
  }
}

// What each content leaves open at its end, and the bytes that close it: after them a new
// operator is read as an operator.
TEST(ContentOpenAtEnd, NamesWhatRunsOnAndClosesIt) {
  struct Case {
    std::string content;
    std::string closing;
    bool inline_image;
  };
  const std::vector<Case> cases = {
      {"", "", false},
      {"BT (a) Tj ET", "", false},
      {"BT (a) Tj ET % note", "\n", false},
      {"BT (a) Tj ET % note\n", "", false},
      {"BT (a) Tj ET % note\r", "", false},
      {"BT (a) Tj ET (100%", ")", false},  // a "%" inside a string opens no comment
      {"(a (b", "))", false},
      {"(a (b) c", ")", false},
      {"(a \\", " )", false},  // the pending escape takes a byte of its own
      {"(a \\\\", ")", false},
      {"<41 42", ">", false},
      {"[ 1 2", "]", false},
      {"[ [ 1 ] [ 2", "]]", false},
      {"<< /A 1", ">>", false},
      {"<< /A << /B [ 1", ">>>>", false},  // arrays do not nest in a dictionary
      {"[ 1 << /A (x", ")>>]", false},
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID A", "", true},
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID A EI", "", false},
      {"[ 1 ] ] >> ) Q", "", false},  // strays close nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content));
    const KorExtract::ContentOpenAtEnd open = KorExtract::content_open_at_end(bytes_of(c.content));
    EXPECT_EQ(KorExtract::closing_bytes(open), c.closing);
    EXPECT_EQ(open.inline_image, c.inline_image);
    EXPECT_EQ(open.nothing(), c.closing.empty() && !c.inline_image);
    if (c.inline_image) continue;
    const Bytes closed = bytes_of(c.content + KorExtract::closing_bytes(open) + " q");
    EXPECT_TRUE(KorExtract::content_open_at_end(closed).nothing());
    EXPECT_GE(KorExtract::graphics_state_balance(closed).left_open, 1u);
  }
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
    const ContentReaderStops stops = KorExtract::read_content_end(bytes_of(c.content)).stops;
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
