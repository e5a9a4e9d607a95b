/*
 * Tests the readers that work straight on dictionary text: each looks for a key among the
 * dictionary's own entries, skipping nested dictionaries, arrays, strings and comments, and parses
 * the value after it. The tables check three rules shared by the readers. A repeated key counts by
 * its last entry. A miss returns the caller's default or leaves the output argument as it was. The
 * balanced scans of "<< >>" and "[ ]" ignore brackets inside strings. No test shares state with
 * another.
 */
#include "pdf/dict_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "pdf/document.h"
#include "pdf/stream_decoder.h"

using namespace KorExtract;

namespace {

// Every case passes -1 as the default, so an expected -1 means the last entry is missing or not a
// number. For example, "/Length1 2048" never matches "/Length" because a key must be a whole name,
// which leaves 512. "/#4E" decodes to "/N", so it is a second /N entry and wins with 5.
TEST(FindIntAfterKey, Table) {
  struct Case {
    const char* dict;
    const char* key;
    int expected;
  } cases[] = {
      // A key is a whole name among the dictionary's own entries.
      {"<< /Length1 2048 /Length 512 >>", "/Length", 512},
      {"<< /DecodeParms << /Length 9 >> /Length 3 >>", "/Length", 3},
      {"<< /T (/Length 9) /Length 4 >>", "/Length", 4},
      {"<< /A [/Length 9] /Length 5 >>", "/Length", 5},
      {"<< /A << /Length 9 >> >>", "/Length", -1},
      {"/Length 6", "/Length", 6},                 // not a dictionary: searched as text
      {"<< /A {x} /Length 7 >>", "/Length", 7},  // cannot be walked: searched as text
      {"<< /Length 12 0 R >>", "/Length", 12},
      {"<< /N 5.7 >>", "/N", 5},
      {"<< /N -3 >>", "/N", -3},
      // A repeated key counts by its last entry, whatever an earlier one holds.
      {"<< /N /X /N 4 >>", "/N", 4},
      {"<< /N 4 /N /X >>", "/N", -1},
      {"<< /N 4 /#4E 5 >>", "/N", 5},
      {"<< /N", "/N", -1},
      {"<< /A 1 >>", "/N", -1},
      {"<< /N 99999999999 >>", "/N", 2147483647},  // clamped, not wrapped
      {"<< /N -99999999999 >>", "/N", -2147483647 - 1},
  };
  // The dictionary text goes with each failure so that the failing row can be found.
  for (const auto& c : cases) EXPECT_EQ(find_int_after_key(c.dict, c.key, -1), c.expected) << c.dict;
}

// A key written more than once counts by its last entry, for every reader of dictionary text,
// as MuPDF, poppler and qpdf read it.
TEST(RepeatedKeys, EveryReaderTakesTheLastEntry) {
  // Every key appears twice with different values, and each expected result comes from the second
  // entry. /G's second entry is null, /A's second array has one element, and /Filter's second
  // value is the abbreviation /Fl.
  const std::string dict =
      "<< /I 1 /N /First /R 5 0 R /A [1 2] /D << /X 1 >> /F 3 0 R /G 7 0 R /Filter /AHx "
      "/I 2 /N /Last /R 6 0 R /A [3] /D << /X 2 >> /F 4 0 R /G null /Filter [/Fl] >>";
  std::string nested;
  // find_dict_after_key writes through its output argument, so it runs before the table and its
  // result joins the table as text.
  find_dict_after_key(dict, "/D", nested);
  const std::map<std::string, int> refs = parse_resource_refs(dict);
  // Each reader's result is turned into text so that readers with different return types fit one
  // table. The number reader's expectation goes through std::to_string too, so both sides share
  // one format.
  const struct {
    const char* reader;
    std::string got;
    std::string expected;
  } cases[] = {
      {"find_int_after_key", std::to_string(find_int_after_key(dict, "/I", -1)), "2"},
      {"find_long_after_key", std::to_string(find_long_after_key(dict, "/I")), "2"},
      {"find_number_after_key", std::to_string(find_number_after_key(dict, "/I", 0)),
       std::to_string(2.0)},
      {"find_name_after_key", find_name_after_key(dict, "/N"), "Last"},
      {"parse_ref_id_after_key", std::to_string(KorPdfDocument::parse_ref_id_after_key(dict, "/R")),
       "6"},
      {"find_int_array_after_key",
       std::to_string(find_int_array_after_key(dict, "/A").size()), "1"},
      {"find_dict_after_key", nested, "<< /X 2 >>"},
      {"find_dict_key", std::to_string(find_dict_key(dict, "/I")),
       std::to_string(dict.find("/I 2"))},
      {"parse_resource_refs", std::to_string(refs.at("R")) + " " + std::to_string(refs.at("F")),
       "6 4"},
      // The last names nothing: the name has no reference at all.
      {"parse_resource_refs, a last entry that is no reference",
       std::to_string(refs.count("G")), "0"},
      {"stream_filter_names", stream_filter_names(dict).at(0), "FlateDecode"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.reader;
}

// With no default argument, the reader gives -1 when the key is absent or nothing follows it, but
// 0 when a non-number such as a name follows.
TEST(FindLongAfterKey, AbsentAndNonNumeric) {
  EXPECT_EQ(find_long_after_key("<< /Widths [] >>", "/FirstChar"), -1);
  EXPECT_EQ(find_long_after_key("/FirstChar /X", "/FirstChar"), 0);
  EXPECT_EQ(find_long_after_key("/FirstChar  ", "/FirstChar"), -1);
  EXPECT_EQ(find_long_after_key("/FirstChar 32", "/FirstChar"), 32);
}

// An exponent and a leading dot are both accepted. The default 7 comes back when a name follows
// the key or the key is absent, and "inf" reads as infinity.
TEST(FindNumberAfterKey, Forms) {
  EXPECT_DOUBLE_EQ(find_number_after_key("/Ascent 718.5", "/Ascent", 0), 718.5);
  EXPECT_DOUBLE_EQ(find_number_after_key("/A -1e2", "/A", 0), -100);
  EXPECT_DOUBLE_EQ(find_number_after_key("/A .5", "/A", 0), 0.5);
  EXPECT_DOUBLE_EQ(find_number_after_key("/A /B", "/A", 7), 7);
  EXPECT_DOUBLE_EQ(find_number_after_key("/B 1", "/A", 7), 7);
  EXPECT_TRUE(std::isinf(find_number_after_key("/A inf", "/A", 0)));
}

// Elements are read as integers, so "1 0 R" gives 1 and 0 with the R dropped, and 1.5 gives 1.
// Comments and null are skipped, and an unclosed array gives what was read before the text ended.
// A value that is no array gives an empty vector.
TEST(FindIntArrayAfterKey, Table) {
  EXPECT_EQ(find_int_array_after_key("<< /WMode 0 /W [1 2 1] >>", "/W"), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(find_int_array_after_key("<< /W [1 2 1] >>", "/W"), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(find_int_array_after_key("/K [1 0 R]", "/K"), (std::vector<int>{1, 0}));
  EXPECT_EQ(find_int_array_after_key("/K [1.5 2]", "/K"), (std::vector<int>{1, 2}));
  EXPECT_EQ(find_int_array_after_key("/K [1 % 7\n 2 null 3]", "/K"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(find_int_array_after_key("/K [3 4", "/K"), (std::vector<int>{3, 4}));
  EXPECT_EQ(find_int_array_after_key("/K [-] 5", "/K"), (std::vector<int>{}));
  EXPECT_TRUE(find_int_array_after_key("/K 5 0 R", "/K").empty());
}

// Only the dictionary's own /Subtype counts, so the nested /Data is passed over. A "#20" escape
// comes back as written, undecoded, and a bare "/" or a number after the key gives an empty name.
TEST(FindNameAfterKey, Table) {
  EXPECT_EQ(find_name_after_key("<< /Subtype /Type0 /Type /Font >>", "/Type"), "Font");
  // A form XObject's private dictionary before the form's own /Subtype.
  EXPECT_EQ(find_name_after_key("<< /PieceInfo << /A << /Subtype /Data >> >> /Subtype /Form >>",
                                "/Subtype"),
            "Form");
  EXPECT_EQ(find_name_after_key("<< /Type /Font >>", "/Type"), "Font");
  EXPECT_EQ(find_name_after_key("/BaseFont/Arial#20Bold/X", "/BaseFont"), "Arial#20Bold");
  EXPECT_EQ(find_name_after_key("/F /", "/F"), "");
  EXPECT_EQ(find_name_after_key("/F /Abc", "/F"), "Abc");  // runs to the end of the text
  EXPECT_EQ(find_name_after_key("/F 1", "/F"), "");
}

// The output is written only when a whole dictionary follows the key. An unclosed one, a reference
// or a lone "<" leaves "keep" in place.
TEST(FindDictAfterKey, LeavesOutputOnFailure) {
  std::string out;
  find_dict_after_key("<< /DP << /K -1 >> >>", "/DP", out);
  EXPECT_EQ(out, "<< /K -1 >>");
  std::string untouched = "keep";
  find_dict_after_key("<< /DP << /K -1 ", "/DP", untouched);
  EXPECT_EQ(untouched, "keep");
  find_dict_after_key("<< /DP 5 0 R >>", "/DP", untouched);
  EXPECT_EQ(untouched, "keep");
  find_dict_after_key("/DP <", "/DP", untouched);
  EXPECT_EQ(untouched, "keep");
}

// The result is the offset of the matching key in the text, or npos. In "<< /A (/B 1) /B 2 >>" the
// "/B" inside the string is skipped and the real key starts at offset 13. In the comment case the
// first "/B" after "%" is skipped, which gives 15.
TEST(FindDictKey, OwnEntriesOnly) {
  struct Case {
    std::string text;
    const char* key;
    size_t expected;
  };
  const std::string d = "<< /Length1 5000 /Length2 3 /Length 300 >>";
  // "/Length/Filter" matches at 0 because a name ends at the next "/".
  const Case cases[] = {
      {d, "/Length", d.find("/Length ")},
      {"/Length/Filter", "/Length", 0},
      {"/Length1 2", "/Length", std::string::npos},
      {"<< /A (/B 1) /B 2 >>", "/B", 13},
      {"<< /A 1 % /B 1\n/B 2 >>", "/B", 15},
      {"<< /F#6d0 1 >>", "/Fm0", 3},   // escapes decoded on both sides
      {"<< /Fm0 1 >>", "/F#6D0", 3},
      {"<< /F#6 1 >>", "/F#6", 3},     // an incomplete escape stands for itself
      {"<< /A << /B 1 >> >>", "/B", std::string::npos},
  };
  for (const auto& c : cases) EXPECT_EQ(find_dict_key(c.text, c.key), c.expected) << c.text;
}

// A plain number is no reference, and object number 0 is refused as well; each case gives -1.
TEST(ParseRefIdAfterKey, Table) {
  EXPECT_EQ(KorPdfDocument::parse_ref_id_after_key("<< /Length 12 0 R >>", "/Length"), 12);
  EXPECT_EQ(KorPdfDocument::parse_ref_id_after_key("<< /Length 512 >>", "/Length"), -1);
  EXPECT_EQ(KorPdfDocument::parse_ref_id_after_key("<< /Root 0 0 R >>", "/Root"), -1);
  EXPECT_EQ(KorPdfDocument::parse_ref_id_after_key("<< >>", "/Root"), -1);
}

// Lowercasing touches only ASCII letters, so the byte \xC4 passes through unchanged. A reference
// may be followed by junk, and a failed parse leaves id untouched.
TEST(TextUtilities, TrimLowerAndRefs) {
  EXPECT_EQ(trim_whitespace(" \t\v a b\f\r\n"), "a b");
  EXPECT_EQ(trim_whitespace("   "), "");
  EXPECT_EQ(to_lower_copy("ArIaL-Bold\xC4"), "arial-bold\xC4");
  int id = -1;
  EXPECT_TRUE(parse_obj_ref_text("  8 0 R  junk", id));
  EXPECT_EQ(id, 8);
  id = -1;
  EXPECT_FALSE(parse_obj_ref_text("8 0", id));
  EXPECT_EQ(id, -1);
}

// The whole text must be one number, apart from white space around it. f stays -1 through all
// three failures.
TEST(ParseFloatStrict, Table) {
  float f = -1;
  EXPECT_TRUE(parse_float_strict(" 2e3 ", f));
  EXPECT_FLOAT_EQ(f, 2000);
  EXPECT_TRUE(parse_float_strict("1.5", f));
  EXPECT_FLOAT_EQ(f, 1.5f);
  f = -1;
  EXPECT_FALSE(parse_float_strict("1.5x", f));
  EXPECT_FALSE(parse_float_strict("", f));
  EXPECT_FALSE(parse_float_strict("[1]", f));
  EXPECT_FLOAT_EQ(f, -1);
  // Beyond float's range: infinity, never an out-of-range conversion.
  EXPECT_TRUE(parse_float_strict("1e300", f));
  EXPECT_TRUE(std::isinf(f));
}

// Only the first six numbers are read, so the seventh is ignored. Every failure leaves all six
// slots at 9, as the last loop checks.
TEST(ParseMatrixArray, Table) {
  float m[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_TRUE(parse_matrix_array("[0.001 0 0 0.001 0 0 99]", m));
  EXPECT_FLOAT_EQ(m[0], 0.001f);
  EXPECT_FLOAT_EQ(m[3], 0.001f);
  float n[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(parse_matrix_array("[1 0 0 1 0]", n));
  EXPECT_FALSE(parse_matrix_array("]1 0 0 1 0 0[", n));
  EXPECT_FALSE(parse_matrix_array("1 0 0 1 0 0", n));
  // The sixth number may not come from past the last "]".
  EXPECT_FALSE(parse_matrix_array("[1 0 0 1 0] 5", n));
  for (float v : n) EXPECT_EQ(v, 9);
}

// extract_dict_at needs "<<" at the given position and sets end just past the closing ">>". In
// "ab<<1>>c" it starts at 2 and ends at 7. A position past the text, npos included, fails and
// leaves out unchanged.
TEST(BalancedScans, Table) {
  EXPECT_EQ(extract_first_dict("x << /A << /B 1 >> >> y"), "<< /A << /B 1 >> >>");
  EXPECT_EQ(extract_first_dict("<< /A << >>"), "");
  EXPECT_EQ(extract_first_dict("no dict"), "");

  std::string out = "keep";
  size_t end = 0;
  EXPECT_TRUE(extract_dict_at("ab<<1>>c", 2, out, &end));
  EXPECT_EQ(out, "<<1>>");
  EXPECT_EQ(end, 7u);
  out = "keep";
  EXPECT_FALSE(extract_dict_at("ab<<1>>c", 1, out, &end));
  EXPECT_FALSE(extract_dict_at("<", 0, out, &end));
  EXPECT_FALSE(extract_dict_at("<<", 5, out, &end));
  EXPECT_EQ(out, "keep");

  EXPECT_TRUE(extract_array_at("[1 [2] 3] 4", 0, out));
  EXPECT_EQ(out, "[1 [2] 3]");
  out = "keep";
  EXPECT_FALSE(extract_array_at("[1 [2] 3] 4", 1, out));
  EXPECT_FALSE(extract_array_at("[1 [2] 3", 0, out));
  EXPECT_FALSE(extract_array_at("[1]", std::string::npos, out));
  EXPECT_EQ(out, "keep");
}

// Brackets inside literal and hexadecimal strings take no part in the count; a string that
// never closes leaves the count as it would be without strings.
TEST(BalancedScans, StringsAreSkipped) {
  // Each row runs both scans. The array scan starts at the first "[" and, when there is none, gets
  // npos and leaves out empty. In "<< /A <41>>> x" the first ">" closes the hex string and the
  // next two close the dictionary.
  struct Case {
    const char* text;
    const char* dict;
    const char* array;
  } cases[] = {
      {"<< /A <41>>> x", "<< /A <41>>>", ""},
      {"<< /A (>>) >> x", "<< /A (>>) >>", ""},
      {"<< /A (a >> b) /B 1 >>", "<< /A (a >> b) /B 1 >>", ""},
      {"<< /A (x \\) >>) >>", "<< /A (x \\) >>) >>", ""},  // an escaped ")" ends nothing
      {"<< /A (x\\\\) >>", "<< /A (x\\\\) >>", ""},  // an escaped backslash does not escape ")"
      {"<< /A (a (>>) b) >>", "<< /A (a (>>) b) >>", ""},
      {"<< /A (unclosed >> x", "<< /A (unclosed >>", ""},
      {"[(x]) 1]", "", "[(x]) 1]"},
      {"[<5D> (\\]) [(])] 2] z", "", "[<5D> (\\]) [(])] 2]"},
      {"[(open 1] 2]", "", "[(open 1]"},
      {"[1 [2] 3] 4", "", "[1 [2] 3]"},
  };
  // out is fresh in every round, so an empty expectation also covers a scan that fails and writes
  // nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(extract_first_dict(c.text), c.dict) << c.text;
    std::string out;
    const std::string text = c.text;
    extract_array_at(text, text.find('['), out);
    EXPECT_EQ(out, c.array) << c.text;
  }
}

// Keys map to object numbers without their slash, and a repeated F1 takes its last reference, 7. A
// "3 0 R" that follows a name value belongs to no key, and the "0 0 R" case yields no entry.
TEST(ParseResourceRefs, Table) {
  auto r = parse_resource_refs("<< /F1 5 0 R /F2 6 0 R /F1 7 0 R >>");
  EXPECT_EQ(r, (std::map<std::string, int>{{"F1", 7}, {"F2", 6}}));
  // Only the dictionary's own entries: not a nested dictionary's, not a name used as a value.
  r = parse_resource_refs("<< /Type /Font /FontDescriptor 9 0 R /X << /FontDescriptor 4 0 R >> >>");
  EXPECT_EQ(r, (std::map<std::string, int>{{"FontDescriptor", 9}}));
  EXPECT_TRUE(parse_resource_refs("").empty());
  EXPECT_TRUE(parse_resource_refs("/A 0 0 R / /B").empty());
  EXPECT_TRUE(parse_resource_refs("/Type /Font 3 0 R").empty());
  // Keyed by the decoded name, as content names the resource.
  r = parse_resource_refs("<< /F#6d0 5 0 R /G%c\n6 % d\n0 R /H (7 0 R) >>");
  EXPECT_EQ(r, (std::map<std::string, int>{{"Fm0", 5}, {"G", 6}}));
}

}  // namespace
