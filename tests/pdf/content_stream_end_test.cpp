#include "pdf/content_stream_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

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

}  // namespace
