#include "extract/graphics_state_depth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const KorExtract::GraphicsStateBalance balance =
        KorExtract::graphics_state_balance(std::vector<uint8_t>(c.content.begin(), c.content.end()));
    EXPECT_EQ(balance.unmatched_restores, c.unmatched_restores);
    EXPECT_EQ(balance.left_open, c.left_open);
  }
}

}  // namespace
