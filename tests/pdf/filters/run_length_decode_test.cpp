/*
 * Checks run_length_decode: a length byte n below 128 copies the next n+1 bytes, 129 to 255
 * repeats the next byte 257−n times, and 128 ends the data. Input cut short inside a run, or
 * output past the limit, yields an empty result.
 */
#include "pdf/filters/run_length_decode.h"

#include <gtest/gtest.h>

#include "pdf/filters/filter_test_bytes.h"

namespace KorExtract {
namespace {

using korvane_test::bytes_of;
using korvane_test::kNoOutputLimit;

struct RunCase {
  std::vector<uint8_t> input;
  std::vector<uint8_t> expected;
};

TEST(RunLengthDecode, DecodesRuns) {
  const RunCase cases[] = {
      {{2, 'a', 'b', 'c', 254, 'x', 128}, bytes_of("abcxxx")},
      {{2, 'a', 'b', 'c', 254, 'x'}, bytes_of("abcxxx")},  // end after a whole run
      {{0, 'q', 128, 0, 'r'}, bytes_of("q")},              // 128 ends the data
      {{129, 'k'}, std::vector<uint8_t>(128, 'k')},
      {{255, 'k'}, bytes_of("kk")},
      {{128}, {}},
      {{}, {}},
  };
  for (const RunCase& c : cases) EXPECT_EQ(run_length_decode(c.input, kNoOutputLimit), c.expected);
}

TEST(RunLengthDecode, CutShortRunGivesNothing) {
  // Each input ends inside a run: six literal bytes are promised after 5, three after 2, and 200
  // has no byte to repeat.
  const std::vector<std::vector<uint8_t>> cases = {{5, 'a'}, {1, 'a', 2, 'b'}, {200}};
  for (const auto& input : cases) EXPECT_TRUE(run_length_decode(input, kNoOutputLimit).empty());
}

// 100 runs of 129 give 128 bytes each, 12800 in all, so a limit one lower gives nothing at all,
// not 12799 bytes.
TEST(RunLengthDecode, RepeatsStopAtTheLimit) {
  std::vector<uint8_t> bomb;
  for (int i = 0; i < 100; ++i) {
    bomb.push_back(129);
    bomb.push_back('x');
  }
  EXPECT_EQ(run_length_decode(bomb, 12800).size(), 12800u);
  EXPECT_TRUE(run_length_decode(bomb, 12799).empty());
  EXPECT_TRUE(run_length_decode({3, 'a', 'b', 'c', 'd'}, 3).empty());  // literal runs count too
}

}  // namespace
}  // namespace KorExtract
