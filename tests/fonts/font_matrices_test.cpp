/*
 * Checks get_page_font_matrix_map, which gives each font name on a page a six-number matrix read
 * from /FontMatrix and falls back to kIdentityFontMatrix. Results are cached per font object
 * number in the document's derived value caches, so page names that share an object share one
 * lookup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/derived_value_caches.h"
#include "pdf/document.h"
#include "support/font_fixtures.h"

namespace KorExtract {
namespace {

using korvane_test::FixtureObject;

// /FontMatrix may be an inline array or a reference to one. Fewer than six numbers cannot be used,
// and more than six keep the first six. A Type0 font whose own matrix is missing or unusable takes
// its first descendant's matrix, reached by reference or inline. Any other failure gives identity.
// Every case, a failed one included, leaves a cache entry for object 5.
TEST(FontMatrices, Lookup) {
  struct Case {
    const char* name;
    std::vector<FixtureObject> objects;  // font 5 and what it refers to
    FontMatrix expected;
  };
  const FontMatrix identity = kIdentityFontMatrix;
  const FontMatrix type3 = {0.001f, 0, 0, 0.001f, 0, 0};
  const std::vector<Case> cases = {
      {"TrueType without matrix", {{5, "<< /Type /Font /Subtype /TrueType >>"}}, identity},
      {"missing font object", {}, identity},
      {"Type3", {{5, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] >>"}}, type3},
      {"reference to an array object",
       {{5, "<< /Subtype /Type3 /FontMatrix 9 0 R >>"}, {9, "[0.002 0 0.2 0.002 1 -1]"}},
       {0.002f, 0, 0.2f, 0.002f, 1, -1}},
      {"reference to a missing object", {{5, "<< /Subtype /Type3 /FontMatrix 9 0 R >>"}}, identity},
      {"not an array", {{5, "<< /Subtype /Type3 /FontMatrix /Identity >>"}}, identity},
      {"five numbers, simple font", {{5, "<< /Subtype /Type3 /FontMatrix [1 0 0 1 0] >>"}}, identity},
      {"extra numbers ignored", {{5, "<< /Subtype /Type3 /FontMatrix [1 2 3 4 5 6 7] >>"}},
       {1, 2, 3, 4, 5, 6}},
      {"five numbers, Type0 with a descendant's matrix",
       {{5, "<< /Subtype /Type0 /FontMatrix [1 0 0 1 0] /DescendantFonts [6 0 R] >>"},
        {6, "<< /Subtype /CIDFontType0 /FontMatrix [0.5 0 0 0.5 0 0] >>"}},
       {0.5f, 0, 0, 0.5f, 0, 0}},
      {"Type0 own matrix wins",
       {{5, "<< /Subtype /Type0 /FontMatrix [2 0 0 2 0 0] /DescendantFonts [6 0 R] >>"},
        {6, "<< /Subtype /CIDFontType0 /FontMatrix [0.5 0 0 0.5 0 0] >>"}},
       {2, 0, 0, 2, 0, 0}},
      {"descendant array by reference",
       {{5, "<< /Subtype /Type0 /DescendantFonts 7 0 R >>"}, {7, "[6 0 R]"},
        {6, "<< /Subtype /CIDFontType2 /FontMatrix [3 0 0 3 0 0] >>"}},
       {3, 0, 0, 3, 0, 0}},
      {"descendant without matrix",
       {{5, "<< /Subtype /Type0 /DescendantFonts [6 0 R] >>"}, {6, "<< /Subtype /CIDFontType2 >>"}},
       identity},
      {"inline descendant",
       {{5, "<< /Subtype /Type0 /DescendantFonts [<< /FontMatrix [4 0 0 4 0 0] >>] >>"}},
       {4, 0, 0, 4, 0, 0}},
      {"descendant only for Type0",
       {{5, "<< /Subtype /Type1 /DescendantFonts [6 0 R] >>"},
        {6, "<< /FontMatrix [0.5 0 0 0.5 0 0] >>"}},
       identity},
  };
  for (const Case& c : cases) {
    auto doc = korvane_test::one_font_doc(c.objects);
    const PageFontMatrixMap m = doc->get_page_font_matrix_map(0);
    ASSERT_EQ(m.size(), 1u) << c.name;
    EXPECT_EQ(m.at("F1"), c.expected) << c.name;
    EXPECT_EQ(derived_value_caches(*doc).font_matrix_cache.count(5), 1u) << c.name;
  }
}

// A, B and C all name object 5. After the first page is read the object is removed from both the
// xref offsets and the object cache, so the second page can get C's matrix only from the font
// matrix cache.
TEST(FontMatrices, OneLookupPerFontObject) {
  auto doc = korvane_test::pages_doc(
      {"/Resources << /Font << /A 5 0 R /B 5 0 R >> >>", "/Resources << /Font << /C 5 0 R >> >>"},
      {{5, "<< /Subtype /Type3 /FontMatrix [0.001 0 0.2 0.001 0 0] >>"}});
  const PageFontMatrixMap first = doc->get_page_font_matrix_map(0);
  EXPECT_EQ(first.at("A"), first.at("B"));
  doc->xref_offsets.erase(5);
  doc->object_cache.erase(5);
  EXPECT_EQ(doc->get_page_font_matrix_map(1).at("C"), first.at("A"));
}

}  // namespace
}  // namespace KorExtract
