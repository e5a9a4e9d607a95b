#include "pdf/pdf_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/dict_text.h"

namespace {

using KorExtract::PdfDictEntry;
using KorExtract::PdfValue;
using KorExtract::PdfValueKind;

const char* kind_name(PdfValueKind kind) {
  switch (kind) {
    case PdfValueKind::kNone: return "none";
    case PdfValueKind::kNumber: return "num";
    case PdfValueKind::kReference: return "ref";
    case PdfValueKind::kName: return "name";
    case PdfValueKind::kString: return "str";
    case PdfValueKind::kHexString: return "hex";
    case PdfValueKind::kArray: return "array";
    case PdfValueKind::kDict: return "dict";
    case PdfValueKind::kKeyword: return "word";
  }
  return "?";
}

// "kind[text]", with "+" after a container that never closes and "#N" after a reference.
std::string describe(const std::string& text, const PdfValue& v) {
  std::string out = kind_name(v.kind);
  out += '[';
  out += v.text_in(text);
  out += ']';
  if (!v.closed) out += "+";
  if (v.kind == PdfValueKind::kReference) {
    out += '#';
    out += std::to_string(v.ref_num);
  }
  return out;
}

TEST(PdfValue, OneValueAndItsSpan) {
  const struct {
    std::string text;
    const char* value;
  } cases[] = {
      {" 12 0 R /X", "ref[12 0 R]#12"},
      {"6 % c\n 0 % d\r R", "ref[6 % c\n 0 % d\r R]#6"},  // comments inside a reference
      {"5 0 obj", "num[5]"},
      {"5 0 RG", "num[5]"},
      {"1 2 3 R", "num[1]"},
      {"0 0 R", "ref[0 0 R]#0"},  // read whole, but names no object
      {"2147483648 0 R", "ref[2147483648 0 R]#0"},
      {"5 -1 R", "ref[5 -1 R]#0"},
      {"-3.5e", "num[-3.5e]"},
      {"null]", "word[null]"},
      {"/F#6d0/X", "name[/F#6d0]"},
      {"/ ", "name[/]"},
      {"(a(b)c\\)) x", "str[(a(b)c\\))]"},
      {"(a ] >> [) 1", "str[(a ] >> [)]"},  // brackets inside a string are text
      {"<41 42>>>", "hex[<41 42>]"},
      {"[1 (]) % ]\n 2] 3", "array[[1 (]) % ]\n 2]]"},
      {"<< /A [1 2 >> x", "dict[<< /A [1 2 >>]"},    // the array ends with the dictionary
      {"[1 << /A 1 ] 2", "array[[1 << /A 1 ]]"},    // and the dictionary with the array
      {"[1 >> 2] 3", "array[[1 >> 2]]"},           // a closer of nothing open is passed over
      {"<< /A % >>\n 1 >>", "dict[<< /A % >>\n 1 >>]"},
      {"[1 2", "array[[1 2]+"},
      {"", "none[]"},
      {") 1", "none[)]"},
      {"% only a comment", "none[]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(c.text, KorExtract::read_pdf_value(c.text, 0)), c.value) << c.text;
  }
}

TEST(PdfValue, DeepNestingCostsNoStack) {
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  const PdfValue v = KorExtract::read_pdf_value(deep, 0);
  EXPECT_EQ(v.kind, PdfValueKind::kArray);
  EXPECT_TRUE(v.closed);
  EXPECT_EQ(v.end, deep.size());
}

// A string that never closes is plain bytes from there on: the brackets after it count, and
// a text of many such openers costs one pass (not one per opener).
TEST(PdfValue, UnclosedStringsAreBytes) {
  EXPECT_EQ(describe("<< /A (open >> x", KorExtract::read_pdf_value("<< /A (open >> x", 0)),
            "dict[<< /A (open >>]");
  std::string many = "[";
  for (int i = 0; i < 200000; ++i) many += "( ";
  many += "]";
  const PdfValue v = KorExtract::read_pdf_value(many, 0);
  EXPECT_TRUE(v.closed);
  EXPECT_EQ(v.end, many.size());
}

// Each entry as "key=kind[value]", the span from the key's slash to the value's end.
std::string entries_of(const std::string& text) {
  std::string out;
  KorExtract::for_each_dict_entry(text, [&](const PdfDictEntry& e) {
    out += std::string(e.raw_key(text)) + "=" + kind_name(e.value.kind) + "[" +
           text.substr(e.key_begin, (e.value.found() ? e.value.end : e.key_end) - e.key_begin) +
           "] ";
    return true;
  });
  return out;
}

TEST(PdfDictEntries, EntriesTheirValuesAndSpans) {
  const struct {
    std::string text;
    const char* entries;
  } cases[] = {
      {"<< /A 12 0 R /B << /C 1 >> /D 5 /E (x) >>",
       "A=ref[/A 12 0 R] B=dict[/B << /C 1 >>] D=num[/D 5] E=str[/E (x)] "},
      // Comments wherever white space may stand: between key and value, inside an array,
      // holding the bytes that would close the dictionary or the array.
      {"<< /Info%c\n6 0 R /ID [<01>] >>", "Info=ref[/Info%c\n6 0 R] ID=array[/ID [<01>]] "},
      {"<< /Contents % 99 0 R\n 5 0 R >>", "Contents=ref[/Contents % 99 0 R\n 5 0 R] "},
      {"<< /Type /Page % >>\n /Contents 4 0 R >>",
       "Type=name[/Type /Page] Contents=ref[/Contents 4 0 R] "},
      {"<< /Contents [4 0 R % x ]\n 5 0 R] /Parent 2 0 R >>",
       "Contents=array[/Contents [4 0 R % x ]\n 5 0 R]] Parent=ref[/Parent 2 0 R] "},
      {"<< /T (a >> b]) /U <3E3E> /V 1 >>", "T=str[/T (a >> b])] U=hex[/U <3E3E>] V=num[/V 1] "},
      // Keys are names as written; a name where a value belongs is the value.
      {"<< /F#6d0 1 /A /B /C 2 >>", "F#6d0=num[/F#6d0 1] A=name[/A /B] C=num[/C 2] "},
      // What starts no value is stepped over; a key with nothing after it has no value.
      {"<< /A ) /B 1 >>", "A=none[/A] B=num[/B 1] "},
      {"<< ) ] 7 (s) /A 1 >>", "A=num[/A 1] "},
      {"<< /A 1 /B >> /C 2", "A=num[/A 1] B=none[/B] "},
      {"<< /A 1 /B", "A=num[/A 1] B=none[/B] "},
      // A value that does not close ends where what holds it closes.
      {"<< /A [1 2 >> /B 1", "A=array[/A [1 2 ] "},
      {"<< /A (x]y] /B 1 >>", "A=none[/A] B=num[/B 1] "},
      // Text that is no dictionary is read as a run of entries.
      {"/DW 1000 /W [1 [500]] >> /X 1", "DW=num[/DW 1000] W=array[/W [1 [500]]] "},
      {"[ /A 1 ]", ""},
      {"<<>>", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(entries_of(c.text), c.entries) << c.text;
}

TEST(PdfDictEntries, FindsTheLastOwnEntryByDecodedName) {
  const struct {
    std::string dict;
    const char* key;
    const char* value;  // empty: not found
  } cases[] = {
      {"<< /F#6d0 5 0 R >>", "/Fm0", "5 0 R"},
      {"<< /Fm0 5 0 R >>", "F#6D0", "5 0 R"},
      {"<< /A#20B 1 >>", "/A B", "1"},
      {"<< /N 1 /N 2 >>", "/N", "2"},
      {"<< /N 1 /X << /N 3 >> /#4e 2 >>", "/N", "2"},
      {"<< /N 1 /N >>", "/N", ""},  // the last has no value
      {"<< /X << /N 1 >> /M (/N 2) >>", "/N", ""},
      {"<< /N1 1 >>", "/N", ""},
  };
  for (const auto& c : cases) {
    const auto entry = KorExtract::find_dict_entry(c.dict, c.key);
    EXPECT_EQ(entry ? std::string(entry->value.text_in(c.dict)) : std::string(), c.value)
        << c.dict;
  }
}

TEST(PdfArrayItems, ItemsAfterOddElements) {
  const struct {
    std::string text;
    const char* items;
  } cases[] = {
      {"[4 0 R null 5 0 R /N 6 0 R]",
       "ref[4 0 R]#4 word[null] ref[5 0 R]#5 name[/N] ref[6 0 R]#6 "},
      {"[1 [2 0 R] % ] 3\n 3 0 R]", "num[1] array[[2 0 R]] ref[3 0 R]#3 "},
      {"[1 ) 2]", "num[1] num[2] "},
      {"[1 2", "num[1] num[2] "},
      {"/A [1]", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    KorExtract::for_each_array_item(c.text, KorExtract::read_pdf_value(c.text, 0),
                                    [&](const PdfValue& item) {
      out += describe(c.text, item) + " ";
      return true;
    });
    EXPECT_EQ(out, c.items) << c.text;
  }
}

// A walk inside a value reads it as the walk that found the value did: after a string that
// never closed, "(" is a plain byte there too, and the items stay inside the array.
TEST(PdfArrayItems, InsideAValueFoundAfterAnUnclosedString) {
  const std::string text = "<< /A (x /K [1 (2] 3) 4] >>";
  const auto entry = KorExtract::find_dict_entry(text, "/K");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(describe(text, entry->value), "array[[1 (2]]");
  std::string items;
  KorExtract::for_each_array_item(text, entry->value, [&](const PdfValue& item) {
    items += describe(text, item) + " ";
    return true;
  });
  EXPECT_EQ(items, "num[1] num[2] ");
  EXPECT_EQ(KorExtract::find_int_array_after_key(text, "/K"), (std::vector<int>{1, 2}));
}

// Where a dictionary, an array or a string that opens at 0 ends; npos when it never closes.
TEST(ValueEnds, DictionariesArraysAndStrings) {
  const struct {
    std::string text;
    size_t dict, array, string;
  } cases[] = {
      {"<< /A 1 >>", 10, std::string::npos, std::string::npos},
      {"<< /S (>> << ) /D << >> >>", 26, std::string::npos, std::string::npos},
      {"<< /S (a (nested >>) b) >>", 26, std::string::npos, std::string::npos},
      {"<< /S (\\) >>) >>", 16, std::string::npos, std::string::npos},
      {"<< /H <414243>>>", 16, std::string::npos, std::string::npos},
      {"<< /A % >>\n>>", 13, std::string::npos, std::string::npos},
      {"<< /A 1 ", std::string::npos, std::string::npos, std::string::npos},
      {"[(x]) 1] 2", std::string::npos, 8, std::string::npos},
      {"[<5D> (\\]) [(])] 2] z", std::string::npos, 19, std::string::npos},
      {"[1 % ]\n] 2", std::string::npos, 8, std::string::npos},
      {"(a\\)b) c", std::string::npos, std::string::npos, 6},
      {"<41> c", std::string::npos, std::string::npos, 4},
      {"(never", std::string::npos, std::string::npos, std::string::npos},
      {"<", std::string::npos, std::string::npos, std::string::npos},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KorExtract::dict_end_at(c.text, 0), c.dict) << c.text;
    EXPECT_EQ(KorExtract::array_end_at(c.text, 0), c.array) << c.text;
    EXPECT_EQ(KorExtract::string_end_at(c.text, 0), c.string) << c.text;
  }
}

}  // namespace

namespace {

// What a reader that gives up on damage reads whole: trailers that fail here make it repair
// the file, and values that fail here must not be copied into an update's trailer.
TEST(ReadsAsOneValue, WholeValuesOnly) {
  struct Case {
    const char* text;
    bool value;
    bool dictionary;
  };
  const Case cases[] = {
      {"<< /Size 6 /Root 1 0 R /ID [<01> (x]y)] >>", true, true},
      {"<< /A << /B [1 2 [3]] >> % c >>\n>> % after\n", true, true},
      {"[<01> (a\\)b)]", true, false},
      {"12 0 R", true, false},
      {"<< /Size 6 /Note (never closed >>", false, false},
      {"<< /Size 6 /Root 1 0 R", false, false},
      {"<< /Size 6 /Root >>", false, false},
      {"<< 5 /Size >>", false, false},
      {"<< /A [1 2 >> ]", false, false},
      {"<< /A 1 >> trailing", false, false},
      {"<< /A ) >>", false, false},
      {"[<AB> (x]y]", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KorExtract::reads_as_one_value(c.text), c.value) << c.text;
    EXPECT_EQ(KorExtract::reads_as_one_dictionary(c.text), c.dictionary) << c.text;
  }
}

}  // namespace
