#include "module/block_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "page_fixture.h"

namespace {

using KorExtract::DisplayMatrix;
using KorExtract::KorBlock;
using KorExtract::Rect;

const DisplayMatrix kIdentity{1, 0, 0, 1, 0, 0};

TEST(BlockOrderings, PairsOnTiesAndNearTies) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    Rect a, b;
    bool reading_ab, reading_ba, tolerant_ab, tolerant_ba;
  };
  const std::vector<Case> cases = {
      {"bottoms 1e-6 apart: exact order by bottom, tolerant by left edge",
       {50, 0, 60, 1.0f}, {10, 0, 20, 1.000001f}, true, false, false, true},
      {"clearly apart: reading takes the higher bottom, tolerant the lower",
       {50, 0, 60, 10}, {10, 0, 20, 30}, true, false, false, true},
      {"exactly equal bottoms: left edge", {10, 0, 20, 5}, {50, 0, 60, 5}, true, false, true,
       false},
      {"a difference of exactly 0.01 is level", {50, 0, 60, 0}, {10, 0, 20, 0.01f}, true, false,
       false, true},
      {"0.02 apart is not level", {10, 0, 20, 0}, {50, 0, 60, 0.02f}, true, false, false, true},
      {"level bottoms and left edges: larger top first", {10, 1, 20, 5}, {10.005f, 3, 20, 5.005f},
       true, false, false, true},
      {"identical keys", {10, 1, 20, 5}, {10, 1, 20, 5}, false, false, false, false},
      // A NaN y spreads into x through the matrix: every key of that box is NaN.
      {"NaN box: neither order moves it", {10, nan, 20, nan}, {50, 0, 60, 5}, false, false,
       false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KorExtract::reading_order_less(c.a, c.b, kIdentity), c.reading_ab) << c.name;
    EXPECT_EQ(KorExtract::reading_order_less(c.b, c.a, kIdentity), c.reading_ba) << c.name;
    EXPECT_EQ(KorExtract::tolerant_block_order_less(c.a, c.b, kIdentity), c.tolerant_ab)
        << c.name;
    EXPECT_EQ(KorExtract::tolerant_block_order_less(c.b, c.a, kIdentity), c.tolerant_ba)
        << c.name;
  }
}

// Blocks of one line each, named by their single letter.
std::string order_of(const std::vector<const KorBlock*>& blocks) {
  std::string out;
  for (const KorBlock* b : blocks) out.push_back(static_cast<char>(b->lines[0].chars[0].unicode));
  return out;
}

TEST(BlockOrderings, StableSortsOnAPage) {
  using korvane_test::make_block;
  using korvane_test::make_line;
  // Drawn bottom-up in one column, then two blocks that tie exactly with "b".
  const ExtractedPage page = korvane_test::make_page({
      make_block({make_line(U"a", 72, 100)}),
      make_block({make_line(U"b", 72, 400)}),
      make_block({make_line(U"c", 72, 700)}),
      make_block({make_line(U"d", 72, 400)}),
      make_block({make_line(U"e", 72, 400)}),
  });
  const DisplayMatrix m = KorExtract::page_display_matrix(page.geometry);
  auto blocks = KorExtract::references_to(page.page.blocks);
  EXPECT_EQ(order_of(blocks), "abcde");
  KorExtract::sort_reading_order(blocks, m);
  EXPECT_EQ(order_of(blocks), "cbdea");  // top to bottom, ties in extraction order
  KorExtract::sort_tolerant_order(blocks, m);
  EXPECT_EQ(order_of(blocks), "abdec");  // lowest on the displayed page first
}

TEST(BlockOrderings, KeysAreTakenAfterRotation) {
  using korvane_test::make_block;
  using korvane_test::make_line;
  // Rotated 90: user-space x runs down the displayed page, so the block at the smaller x is
  // the upper one although both share a baseline.
  const ExtractedPage page = korvane_test::make_page(
      {make_block({make_line(U"r", 400, 300)}), make_block({make_line(U"l", 100, 300)})},
      {0, 0, 612, 792}, 90);
  const DisplayMatrix m = KorExtract::page_display_matrix(page.geometry);
  auto blocks = KorExtract::references_to(page.page.blocks);
  KorExtract::sort_reading_order(blocks, m);
  EXPECT_EQ(order_of(blocks), "lr");
  const ExtractedPage upright = korvane_test::make_page(
      {make_block({make_line(U"r", 400, 300)}), make_block({make_line(U"l", 100, 300)})});
  auto same_baseline = KorExtract::references_to(upright.page.blocks);
  KorExtract::sort_reading_order(same_baseline,
                                 KorExtract::page_display_matrix(upright.geometry));
  EXPECT_EQ(order_of(same_baseline), "lr");  // level bottoms: left first
}

}  // namespace
