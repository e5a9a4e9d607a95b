#include "redact/dict_text_entries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvane::DictTextEntry;
using korvane::Token;

// Each entry as "key=value[end]": the value's kind (R for a reference, none when absent) and
// the text from the key's slash to value_end.
std::string entries_of(const std::string& dict) {
  std::string out;
  korvane::for_each_dict_text_entry(dict, [&](DictTextEntry& e) {
    std::string kind = "none";
    if (e.value != nullptr) {
      kind = e.reference ? "R"
             : e.value->type == Token::kDict   ? "dict"
             : e.value->type == Token::kNumber ? "num"
                                               : "other";
    }
    out += e.key.name + "=" + kind + "[" + dict.substr(e.key_start, e.value_end - e.key_start) +
           "] ";
  });
  return out;
}

TEST(DictTextEntries, EntriesTheirValuesAndWhereTheyEnd) {
  const struct {
    const char* dict;
    const char* entries;
  } cases[] = {
      {"<< /A 12 0 R /B << /C 1 >> /D 5 /E (x) >>",
       "A=R[/A 12 0 R] B=dict[/B << /C 1 >>] D=num[/D 5] E=other[/E (x)] "},
      // A key with nothing readable after it ends where it ends; a name value is no key.
      {"<< /A ) /B /C >>", "A=none[/A] B=other[/B /C] "},
      // A number followed by a lone number is no reference.
      {"<< /A 1 2 /B 3 >>", "A=num[/A 1] B=num[/B 3] "},
      // Bytes that start no value are stepped over.
      {"<< ) ] /A 1 >>", "A=num[/A 1] "},
      {"[ /A 1 ]", ""},
      {"<<>>", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(entries_of(c.dict), c.entries) << c.dict;
}

}  // namespace
