/*
 * Tests two helpers that work on dictionary source text. dict_text_value finds a key's value only
 * at the top level, and without_replacement_text cuts whole ActualText, Alt and E entries.
 */
#include "redact/dict_text_entries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An indirect value gives ref with empty text, and a direct value gives its text. Comments are
// skipped and name escapes are decoded before keys are matched. A key inside a nested dictionary,
// or a key with no value, is reported as not found.
TEST(DictTextValue, ReferenceOrTextOfTheOwnEntry) {
  const struct {
    const char* dict;
    const char* key;
    bool found;
    int ref;
    const char* text;
  } cases[] = {
      {"<< /Resources 7 0 R >>", "Resources", true, 7, ""},
      {"<< /Resources << /Font 5 0 R >> >>", "Resources", true, 0, "<< /Font 5 0 R >>"},
      {"<< /Contents % 9 0 R\n[4 0 R 5 0 R] >>", "Contents", true, 0, "[4 0 R 5 0 R]"},
      {"<< /P#72operties 3 0 R >>", "Properties", true, 3, ""},
      {"<< /A << /Resources 7 0 R >> >>", "Resources", false, 0, ""},
      {"<< /Resources >>", "Resources", false, 0, ""},
  };
  for (const auto& c : cases) {
    const korvane::DictTextValue v = korvane::dict_text_value(c.dict, c.key);
    EXPECT_EQ(v.found, c.found) << c.dict;
    EXPECT_EQ(v.ref, c.ref) << c.dict;
    EXPECT_EQ(v.text, c.text) << c.dict;
  }
}

// Each cut removes the key and its value, and also a comment between them. The spaces around the
// entry stay, as does a comment after the value. Entries inside a nested dictionary are kept.
TEST(WithoutReplacementText, CutsTheOwnEntriesWhole) {
  const struct {
    const char* dict;
    const char* kept;
  } cases[] = {
      {"<< /MCID 3 /ActualText (a >> b) /Lang (en) >>", "<< /MCID 3  /Lang (en) >>"},
      {"<< /Alt 12 0 R /E <4142>>>", "<<  >>"},
      {"<< /Actual#54ext (x) % (y)\n/Alt%c\n(z) >>", "<<  % (y)\n >>"},
      {"<< /Inner << /E (x) >> >>", "<< /Inner << /E (x) >> >>"},
      {"<< /MCID 3 >>", "<< /MCID 3 >>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(korvane::without_replacement_text(c.dict), c.kept) << c.dict;
  }
}

}  // namespace
