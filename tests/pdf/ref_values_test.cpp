/*
 * Tests the readers that pull object references out of PDF text. parse_ref_array_text appends the
 * numbers in a text's first array. parse_ref_array_after_key and the get_*_text_after_key
 * functions find a key's value and follow a reference into the document when needed.
 * for_each_reference reports each indirect reference outside strings, names and comments. The
 * fixture's objects are what those references resolve to; numbers it lacks, such as 44 and 77,
 * stand for objects that cannot be read.
 */
#include "pdf/ref_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::PdfBuilder;
using korvane_test::to_bytes;

// Objects the references of the cases below point at.
std::shared_ptr<KorExtract::KorPdfDocument> fixture() {
  // Objects 3 and 4 are named but never added, so only their numbers can appear in results.
  PdfBuilder b;
  b.add_object(7, "[3 0 R 4 0 R]");
  b.add_stream(5, "", to_bytes("BT ET"));
  b.add_object(8, "[0 0 842 595]");
  b.add_object(9, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(10, "<< /Type /Font >>");
  b.set_root(9);
  // The xref table lets the document locate objects 5, 7, 8, 9 and 10 by number.
  b.write_xref_table();
  return korvane_test::make_document(b);
}

TEST(ParseRefArrayText, ReadsReferenceTriples) {
  struct Case {
    std::string text;
    std::vector<int> ids;
  };
  const std::vector<Case> cases = {
      {"[3 0 R 4 0 R]", {3, 4}},
      {"x [ 12 0 R ] y", {12}},
      // Items that are no references are passed over: the references after them count.
      {"[5 0 R null 6 0 R /N 7 0 R (8 0 R)]", {5, 6, 7}},
      {"[0 0 612 792]", {}},
      {"[0 0 R 2 0 R]", {2}},
      {"[1 0 R [2 0 R] 3 0 R]", {1, 3}},
      {"(x [9 0 R]) [4 0 R]", {4}},
      {"[]", {}},
      {"no array", {}},
      {"[3 0 R", {}},
      // Comments stand where white space may, also holding a "]".
      {"[3 0 R % one\n4 0 R % two ]\r5 0 R % three\n]", {3, 4, 5}},
      {"[3 % a\n0 % b\nR]", {3}},
      {"[% only a comment\n]", {}},
  };
  for (const auto& c : cases) {
    // Seeding with 99 shows results are appended, not replaced: "[3 0 R 4 0 R]" leaves {99, 3, 4}.
    // A reference to object 0 is dropped, and an unclosed array adds nothing.
    std::vector<int> ids{99};
    KorExtract::parse_ref_array_text(c.text, ids);
    std::vector<int> expected{99};
    expected.insert(expected.end(), c.ids.begin(), c.ids.end());
    EXPECT_EQ(ids, expected) << c.text;
  }
}

TEST(ParseRefArrayAfterKey, InPlaceAndThroughReferences) {
  auto doc = fixture();
  struct Case {
    std::string dict;
    std::string key;
    std::vector<int> ids;
  };
  // A referenced object holding an array gives that array's references; otherwise the reference
  // itself is returned. So 7 0 R gives {3, 4}, 9 0 R gives {3} from its /Kids, and the stream 5,
  // the font 10 and the missing 44 come back as themselves.
  const std::vector<Case> cases = {
      {"<< /Kids [3 0 R 4 0 R] >>", "/Kids", {3, 4}},
      {"<< /Kids [ ] >>", "/Kids", {}},
      {"<< /Kids 7 0 R >>", "/Kids", {3, 4}},
      {"<< /Contents 5 0 R >>", "/Contents", {5}},
      {"<< /Contents [5 0 R null 6 0 R] >>", "/Contents", {5, 6}},
      {"<< /Contents % [1 0 R]\n 5 0 R >>", "/Contents", {5}},
      {"<< /Parent 9 0 R >>", "/Parent", {3}},
      {"<< /Font 10 0 R >>", "/Font", {10}},
      {"<< /Missing 44 0 R >>", "/Missing", {44}},
      {"<< /Kids /None >>", "/Kids", {}},
      {"<< /Other 1 >>", "/Kids", {}},
      {"<< /Kids", "/Kids", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doc->parse_ref_array_after_key(c.dict, c.key), c.ids) << c.dict;
  }
}

TEST(ParseRefArrayAfterKey, EmptyInPlaceArrayReadsNoObject) {
  auto doc = fixture();
  // An empty in-place array is settled without fetching any object: the cache stays empty although
  // /Parent 9 0 R follows.
  EXPECT_TRUE(doc->parse_ref_array_after_key("<< /Kids [] /Parent 9 0 R >>", "/Kids").empty());
  EXPECT_TRUE(doc->object_cache.empty());
}

TEST(GetArrayTextAfterKey, InPlaceNestedAndReferenced) {
  auto doc = fixture();
  std::string out;
  ASSERT_TRUE(KorExtract::get_array_text_after_key(*doc, "<< /MediaBox [0 0 612 792] >>",
                                                   "/MediaBox", out));
  EXPECT_EQ(out, "[0 0 612 792]");
  ASSERT_TRUE(KorExtract::get_array_text_after_key(*doc, "<< /W [1 [500 600] 3 [700]] >>", "/W",
                                                   out));
  EXPECT_EQ(out, "[1 [500 600] 3 [700]]");
  // get_value_text_after_key follows 8 0 R and returns object 8's whole array text.
  ASSERT_TRUE(
      KorExtract::get_value_text_after_key(*doc, "<< /MediaBox 8 0 R >>", "/MediaBox", out));
  EXPECT_EQ(out, "[0 0 842 595]");
  // The first array anywhere in the referenced object's text is taken.
  ASSERT_TRUE(KorExtract::get_array_text_after_key(*doc, "<< /X 9 0 R >>", "/X", out));
  EXPECT_EQ(out, "[3 0 R]");
}

TEST(GetArrayTextAfterKey, FailuresLeaveOutputUnchanged) {
  auto doc = fixture();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<< /MediaBox 77 0 R >>", "/MediaBox"},  // unreadable object
      {"<< /MediaBox 10 0 R >>", "/MediaBox"},  // object without an array
      {"<< /MediaBox [0 0 612 >>", "/MediaBox"},
      {"<< /MediaBox /Name >>", "/MediaBox"},
      {"<< /MediaBox    ", "/MediaBox"},
      {"<< /Other [1] >>", "/MediaBox"},
      {"<< /MediaBox 0 0 R >>", "/MediaBox"},
  };
  for (const auto& c : cases) {
    // "keep" proves that each failure, including the unreadable 77, the arrayless 10, the unclosed
    // array and 0 0 R, writes nothing to out.
    std::string out = "keep";
    EXPECT_FALSE(KorExtract::get_array_text_after_key(*doc, c.first, c.second, out)) << c.first;
    EXPECT_EQ(out, "keep") << c.first;
  }
}

}  // namespace

namespace {

TEST(ForEachReference, EveryReferenceOutsideStringsNamesAndComments) {
  const struct {
    const char* text;
    std::vector<int> refs;
  } cases[] = {
      {"<< /A 1 0 R /B [2 0 R << /C 3 1 R >>] >>", {1, 2, 3}},
      {"<</X<</Y 4 0 R>>>>", {4}},
      {"<< /S (5 0 R) /H <36203020 52> /N /F7 0 R >>", {}},
      {"[8 0 R % 9 0 R\n10 0 R]", {8, 10}},
      {"<< /W [1 2 3] /M [1 0 0 1 0 0] /R 11 0 Rx /Q 12.5 0 R >>", {}},
      {"<< /L (never closed 13 0 R /P 14 0 R >>", {13, 14}},
      {"<< /Big 2147483648 0 R /Zero 0 0 R /Last 15 0 R", {15}},
  };
  // "3 1 R" counts whatever its generation. "11 0 Rx" and "12.5 0 R" do not. After the unclosed
  // "(never closed", later references count again. 2147483648 and 0 are read but dropped.
  for (const auto& c : cases) {
    std::vector<int> found;
    KorExtract::for_each_reference(c.text, [&](int n) { found.push_back(n); });
    EXPECT_EQ(found, c.refs) << c.text;
  }
}

}  // namespace
