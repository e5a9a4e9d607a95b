#include "fonts/dict_entries.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using KorExtract::get_float_array;
using KorExtract::parse_dict_entries;
using KorExtract::tokenize_array_text;
using Entries = std::map<std::string, std::string>;

TEST(ParseDictEntries, TableOfCases) {
  const struct {
    std::string text;
    Entries expected;
  } cases[] = {
      // Last repeated key wins; nested values stay whole and their keys are not listed.
      {"<< /A 1 /B [1 2] /C << /D 3 >> /A 4 >>",
       {{"A", "4"}, {"B", "[1 2]"}, {"C", "<< /D 3 >>"}}},
      // A key directly before the end has an empty value, and nothing after it is read.
      {"<< /A 1 /B >> /Z 9 >>", {{"A", "1"}, {"B", ""}}},
      {"no dictionary", {}},
      {"junk << /R 5 0 R /S (a >> b) /T <0A> >>",
       {{"R", "5 0 R"}, {"S", "(a >> b)"}, {"T", "<0A>"}}},
      {"<< % comment /X 1\n /N\t3 >>", {{"N", "3"}}},
      {"<< /A%c\n[1 % ]\n2] /F#6d0 5 >>", {{"A", "[1 % ]\n2]"}, {"Fm0", "5"}}},
      // A value where a key should be, and a byte that starts no value, are stepped over.
      {"<< 7 /A 1 >>", {{"A", "1"}}},
      {"<< /A 1 /B ) /C 2 >>", {{"A", "1"}, {"B", ""}, {"C", "2"}}},
      {"<< /A [1 2", {{"A", "[1 2"}}},
      {"<< /A 1 /B", {{"A", "1"}, {"B", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_dict_entries(c.text), c.expected);
  }
}

TEST(TokenizeArrayText, TableOfCases) {
  using V = std::vector<std::string>;
  const struct {
    std::string text;
    V expected;
  } cases[] = {
      {" % note\n[0 1 /Name 5 0 R (a b) [2 3]]", {"0", "1", "/Name", "5 0 R", "(a b)", "[2 3]"}},
      {"[ << /A [1] >> <FF> ]", {"<< /A [1] >>", "<FF>"}},
      {"[1 2 3", {"1", "2", "3"}},  // unclosed: up to the end
      {"[1 ) 2]", {"1", "2"}},      // a byte that starts no element is stepped over
      {"[]", {}},
      {"/Name [1]", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tokenize_array_text(c.text), c.expected);
  }
}

TEST(GetFloatArray, NumbersOnlyAndInPlaceOnly) {
  const Entries entries = {{"A", "[0 x 1 -2.5 .5]"}, {"R", "5 0 R"}, {"E", ""}};
  EXPECT_EQ(get_float_array(entries, "A"), (std::vector<float>{0, 1, -2.5f, 0.5f}));
  EXPECT_TRUE(get_float_array(entries, "R").empty());
  EXPECT_TRUE(get_float_array(entries, "E").empty());
  EXPECT_TRUE(get_float_array(entries, "missing").empty());
}

}  // namespace
