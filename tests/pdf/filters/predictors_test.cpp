/*
 * Checks undo_predictor against hand-built rows: PNG predictors (10 and up) read a filter-type
 * byte before each row, TIFF predictor 2 adds each byte to the one a pixel earlier, and other
 * predictor numbers return the input unchanged. Each case pairs parameters with the encoded bytes
 * and the expected output, and the second test requires an empty result for shapes that cannot be
 * whole rows.
 */
#include "pdf/filters/predictors.h"

#include <gtest/gtest.h>

#include <climits>

namespace KorExtract {
namespace {

// Builds decode parameters in argument order, so each case fits on one line.
DecodeParms parms(int predictor, int colors, int bpc, int columns) {
  DecodeParms p;
  p.predictor = predictor;
  p.colors = colors;
  p.bits_per_component = bpc;
  p.columns = columns;
  return p;
}

struct PredictorCase {
  const char* what;
  DecodeParms parms;
  std::vector<uint8_t> input;
  std::vector<uint8_t> expected;
};

// Example "png up": three 8-bit columns give rows of 1 type byte plus 3 data bytes; row one has no
// row above and gives 1,2,3, and row two adds 1 to each byte, giving 2,3,4.
TEST(Predictors, UndoesPngAndTiff) {
  const PredictorCase cases[] = {
      {"png up", parms(12, 1, 8, 3), {2, 1, 2, 3, 2, 1, 1, 1}, {1, 2, 3, 2, 3, 4}},
      {"png none", parms(10, 1, 8, 2), {0, 7, 9}, {7, 9}},
      {"png sub, 2 bytes per pixel", parms(11, 2, 8, 2), {1, 1, 2, 3, 4}, {1, 2, 4, 6}},
      {"png sub wraps", parms(11, 1, 8, 2), {1, 200, 100}, {200, 44}},
      {"png average", parms(13, 1, 8, 2), {3, 10, 10, 3, 4, 4}, {10, 15, 9, 16}},
      {"png paeth", parms(14, 1, 8, 2), {4, 10, 20, 4, 1, 1}, {10, 30, 11, 31}},
      {"png type byte picks the filter", parms(15, 1, 8, 1), {0, 5, 2, 1, 1, 1}, {5, 6, 1}},
      {"png 16-bit rgb pixel size", parms(11, 3, 16, 1), {1, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {"png 1-bit rows round up", parms(12, 1, 1, 9), {2, 1, 2, 2, 1, 1}, {1, 2, 2, 3}},
      {"tiff", parms(2, 1, 8, 4), {1, 1, 1, 1}, {1, 2, 3, 4}},
      {"tiff two rows", parms(2, 1, 8, 2), {1, 1, 5, 250}, {1, 2, 5, 255}},
      {"tiff rgb", parms(2, 3, 8, 2), {1, 2, 3, 1, 1, 1}, {1, 2, 3, 2, 3, 4}},
      {"tiff pixel as wide as the row", parms(2, 2, 16, 1), {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"no predictor", parms(1, 1, 8, 3), {1, 2}, {1, 2}},
      {"unknown predictor", parms(5, 1, 8, 3), {1, 2}, {1, 2}},
      {"predictor above 15", parms(16, 1, 8, 3), {1, 2}, {1, 2}},
  };
  for (const PredictorCase& c : cases)
    EXPECT_EQ(undo_predictor(c.input, c.parms), c.expected) << c.what;
}

// Row bits come from colors × bits × columns: 65536 × 65536 × 2 is 2^33 bits, and −1 × 8 × 1 is
// negative; both must give nothing rather than wrap.
TEST(Predictors, BadShapesGiveNothing) {
  const PredictorCase cases[] = {
      {"png short last row", parms(12, 1, 8, 3), {2, 1, 2, 3, 2, 1, 1, 1, 9}, {}},
      {"png type byte 5", parms(10, 1, 8, 1), {0, 1, 5, 1}, {}},
      {"tiff not whole rows", parms(2, 1, 8, 4), {1, 1, 1, 1, 1}, {}},
      {"row larger than the data", parms(12, 1, 8, 1000), {0, 1, 2}, {}},
      {"row bits beyond 64 bits", parms(12, INT_MAX, INT_MAX, INT_MAX), {0, 1}, {}},
      {"row bits beyond 32 bits", parms(2, 65536, 65536, 2), {1, 2, 3, 4}, {}},
      {"row bits not positive", parms(12, -1, 8, 1), {0, 1}, {}},
  };
  for (const PredictorCase& c : cases)
    EXPECT_TRUE(undo_predictor(c.input, c.parms).empty()) << c.what;
}

}  // namespace
}  // namespace KorExtract
