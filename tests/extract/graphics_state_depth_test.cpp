#include "extract/graphics_state_depth.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "extract/content_lexer.h"
#include "pdf/document.h"
#include "support/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The count as the interpreter's own lexer reads the content, operand by operand: the
// reference the scanner is held to.
KorExtract::GraphicsStateBalance lexer_balance(const Bytes& content) {
  KorExtract::GraphicsStateBalance balance;
  size_t pos = 0;
  KorExtract::ContentOperand operand;
  std::string_view keyword;
  while (pos < content.size()) {
    if (KorExtract::read_operand(content, pos, operand)) continue;
    if (pos >= content.size()) break;
    if (!KorExtract::read_operator_keyword(content, pos, keyword)) continue;
    if (keyword == "q") {
      ++balance.left_open;
    } else if (keyword == "Q") {
      if (balance.left_open > 0) {
        --balance.left_open;
      } else {
        ++balance.unmatched_restores;
      }
    } else if (keyword == "BI") {
      KorExtract::skip_inline_image(content, pos);
    }
  }
  return balance;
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
    const KorExtract::GraphicsStateBalance reference = lexer_balance(bytes_of(c.content));
    EXPECT_EQ(reference.unmatched_restores, c.unmatched_restores);
    EXPECT_EQ(reference.left_open, c.left_open);
  }
}

// Content built at random from the pieces where a scanner and the lexer could part: every
// bracket, string, comment and escape, numbers that run into operators, inline images.
TEST(GraphicsStateBalance, AgreesWithTheLexerOnRandomContent) {
  const std::vector<std::string> pieces = {
      "q", "Q", " ", "\n", "\r", std::string(1, '\0'), "(", ")", "\\", "<", ">", "<<", ">>",
      "[", "]", "{", "}", "/", "%", "1", "-", "+", ".", "x", "BI", "ID", "EI", "Tj", "cm"};
  std::mt19937 rng(20261216);
  for (int i = 0; i < 50000; ++i) {
    std::string text;
    const size_t count = rng() % 40;
    for (size_t k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
    const Bytes content = bytes_of(text);
    const KorExtract::GraphicsStateBalance balance = KorExtract::graphics_state_balance(content);
    const KorExtract::GraphicsStateBalance reference = lexer_balance(content);
    ASSERT_EQ(balance.unmatched_restores, reference.unmatched_restores) << testing::PrintToString(text);
    ASSERT_EQ(balance.left_open, reference.left_open) << testing::PrintToString(text);
  }
}

TEST(GraphicsStateBalance, AgreesWithTheLexerOnEveryCorpusPage) {
  size_t files = 0;
  size_t pages = 0;
  const std::vector<std::string> unopened = korvane_test::for_each_corpus_page(
      [&pages](KorExtract::KorPdfDocument& doc, int page, const std::string& where) {
        const Bytes content = doc.get_page_content(page);
        const KorExtract::GraphicsStateBalance balance = KorExtract::graphics_state_balance(content);
        const KorExtract::GraphicsStateBalance reference = lexer_balance(content);
        EXPECT_EQ(balance.unmatched_restores, reference.unmatched_restores) << where;
        EXPECT_EQ(balance.left_open, reference.left_open) << where;
        ++pages;
      },
      &files);
  EXPECT_GT(files, 0u) << "no corpus found";
  EXPECT_GT(pages, 0u);
}

}  // namespace
