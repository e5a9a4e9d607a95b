/*
 * Tests how a document finds a page's resources and the font names they map to object ids, using
 * pages_doc documents built from fixture objects. Cases cover inheritance through the page tree,
 * where the nearest resources win and ancestors only add names; references to resource and font
 * dictionaries; category lookup with find_resource_dict; out-of-range indexes and fallback pages,
 * which yield empty results; and a PageSetupMemo::Scope, which caches answers for one document and
 * page only while it lives. strip_font_subset_prefix is checked on its own.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fonts/font_subset_prefix.h"
#include "fonts/page_setup_memo.h"
#include "pdf/document.h"
#include "support/font_fixtures.h"
#include "support/pdf_builder.h"

namespace KorExtract {
namespace {

using korvane_test::FixtureObject;
using korvane_test::pages_doc;
using Names = std::map<std::string, int>;

TEST(PageResources, InheritanceAndPlacement) {
  struct Case {
    const char* name;
    std::string page;       // extra text of page 3
    std::string tree;       // extra text of the tree node 2
    std::vector<FixtureObject> objects;
    Names expected;
  };
  // Object 7 serves as resources that either the page or tree node 2 can reach by reference.
  const FixtureObject tree_resources{7, "<< /Font << /T1 20 0 R >> >>"};
  const std::vector<Case> cases = {
      {"inline", "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >>", "", {}, {{"F1", 5}, {"F2", 6}}},
      {"referenced resources", "/Resources 7 0 R", "", {tree_resources}, {{"T1", 20}}},
      {"inherited by reference", "", "/Resources 7 0 R", {tree_resources}, {{"T1", 20}}},
      {"inherited inline", "", "/Resources << /Font << /T2 21 0 R >> >>", {}, {{"T2", 21}}},
      // The nearest resources win; fonts that only an ancestor's resources name are added.
      {"empty inline resources", "/Resources <<>>", "/Resources 7 0 R", {tree_resources},
       {{"T1", 20}}},
      {"nearest wins, the parent's other fonts added", "/Resources << /Font << /F9 9 0 R >> >>",
       "/Resources 7 0 R", {tree_resources}, {{"F9", 9}, {"T1", 20}}},
      {"a name of the page's own is not replaced", "/Resources << /Font << /T1 9 0 R >> >>",
       "/Resources 7 0 R", {tree_resources}, {{"T1", 9}}},
      // An unreadable reference does not stop the walk.
      {"unreadable reference", "/Resources 99 0 R", "/Resources 7 0 R", {tree_resources},
       {{"T1", 20}}},
      {"font dictionary by reference", "/Resources << /Font 8 0 R >>", "",
       {{8, "<< /G1 30 0 R /G2 31 0 R >>"}}, {{"G1", 30}, {"G2", 31}}},
      {"font reference to a missing object", "/Resources << /Font 88 0 R >>", "", {}, {}},
      {"no font category", "/Resources << /XObject << /X1 5 0 R >> >>", "", {}, {}},
      {"no resources anywhere", "", "", {}, {}},
      // A repeated name keeps its last object; non-references and object 0 are left out.
      {"names", "/Resources << /Font << /F1 5 0 R /F1 6 0 R /F2 /Helv /F3 0 0 R >> >>", "", {},
       {{"F1", 6}}},
  };
  // A fresh document per case keeps one case's resources from leaking into the next.
  for (const Case& c : cases) {
    auto doc = pages_doc({c.page}, c.objects, c.tree);
    ASSERT_EQ(doc->count_pages(), 1u) << c.name;
    EXPECT_EQ(doc->get_page_font_name_to_id(0), c.expected) << c.name;
  }
}

TEST(PageResources, ParentCycleEnds) {
  // The page's parent names the page as its own parent; neither has resources.
  auto doc = pages_doc({""}, {}, "/Parent 3 0 R");
  ASSERT_EQ(doc->count_pages(), 1u);
  // An empty string means no resources were found, and the walk through the cycle still ends.
  EXPECT_EQ(doc->find_page_resources(0), "");
  EXPECT_TRUE(doc->get_page_font_name_to_id(0).empty());
}

TEST(PageResources, IndexesWithoutAPageGiveEmptyMaps) {
  auto doc = pages_doc({"/Resources << /Font << /F1 5 0 R >> >>"},
                       {{5, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>"}});
  for (int index : {-1, 1, 1000}) {
    EXPECT_EQ(doc->find_page_resources(index), "") << index;
    EXPECT_TRUE(doc->get_page_font_name_to_id(index).empty()) << index;
    EXPECT_TRUE(doc->get_page_font_codespace_map(index).empty()) << index;
    EXPECT_TRUE(doc->get_page_font_code_bytes_map(index).empty()) << index;
    EXPECT_TRUE(doc->get_page_font_matrix_map(index).empty()) << index;
  }
  // The same document does resolve F1 on page 0, and its Identity-H Type0 font takes two code
  // bytes, so the empty maps above come from the index alone.
  EXPECT_EQ(doc->get_page_font_code_bytes_map(0).at("F1"), 2);

  // Pages made of fallback content streams have no resources.
  auto fallback = KorPdfDocument::open_from_memory(korvane_test::to_bytes(
      "1 0 obj\n<< /Resources << /Font << /F1 2 0 R >> >> /Length 12 >>\nstream\nBT (a) Tj "
      "ET\nendstream\nendobj\n"));
  // The stream dictionary's own /Resources are ignored: a fallback page has none.
  ASSERT_EQ(fallback->count_pages(), 1u);
  EXPECT_TRUE(fallback->get_page_font_name_to_id(0).empty());
  EXPECT_TRUE(fallback->get_page_font_matrix_map(0).empty());
}

// The result is the category dictionary's text. A missing object, a name in place of a dictionary,
// or an absent key each give an empty string. A dictionary held inside an array object is still
// found; every reference case here passes true as the third argument.
TEST(PageResources, CategoryDictionaries) {
  auto doc = pages_doc({}, {{7, "<< /CS0 9 0 R >>"}, {8, "[ << /CS1 10 0 R >> ]"}});
  struct Case {
    std::string resources, key;
    bool body_fallback;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"<< /Font << /F1 5 0 R >> >>", "/Font", false, "<< /F1 5 0 R >>"},
      {"<< /ColorSpace 7 0 R >>", "/ColorSpace", true, "<< /CS0 9 0 R >>"},
      {"<< /ColorSpace 99 0 R >>", "/ColorSpace", true, ""},
      // A dictionary inside an array object.
      {"<< /ColorSpace 8 0 R >>", "/ColorSpace", true, "<< /CS1 10 0 R >>"},
      {"<< /Font /F1 >>", "/Font", false, ""},
      {"<< >>", "/XObject", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc->find_resource_dict(c.resources, c.key, c.body_fallback), c.expected)
        << c.resources;
  }
}

TEST(PageResources, SetupMemoAnswersForItsOwnPageOnly) {
  auto doc = pages_doc({"/Resources << /Font << /F1 5 0 R >> >>",
                        "/Resources << /Font << /F2 6 0 R >> >>"},
                       {{5, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>"},
                        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  auto other = pages_doc({"/Resources << /Font << /G1 6 0 R >> >>"},
                         {{6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  const Names page0 = {{"F1", 5}};
  const Names page1 = {{"F2", 6}};
  PageSetupMemo memo;
  {
    // The scope ties memo to page 0 of doc only; current gives null for another page of the same
    // document and for any page of another document.
    const PageSetupMemo::Scope scope(memo, *doc, 0);
    EXPECT_EQ(PageSetupMemo::current(*doc, 0), &memo);
    EXPECT_EQ(PageSetupMemo::current(*doc, 1), nullptr);
    EXPECT_EQ(PageSetupMemo::current(*other, 0), nullptr);
    // Page 1 and the other document are asked inside the scope in both rounds; they must still get
    // their own answers, not page 0's.
    for (int round = 0; round < 2; ++round) {  // the second round answers from the memo
      EXPECT_EQ(doc->get_page_font_name_to_id(0), page0);
      EXPECT_EQ(doc->get_page_font_code_bytes_map(0).at("F1"), 2);
      EXPECT_EQ(doc->get_page_font_code_bytes_map(1).at("F2"), 1);
      EXPECT_EQ(doc->get_page_font_name_to_id(1), page1);
      EXPECT_EQ(other->get_page_font_name_to_id(0), (Names{{"G1", 6}}));
    }
    // After both rounds the code-byte memo holds one entry, page 0's F1, so page 1's answer was
    // never stored in page 0's memo.
    EXPECT_TRUE(memo.code_bytes.has_value());
    EXPECT_EQ(memo.code_bytes->size(), 1u);
    PageSetupMemo inner;
    {
      // A nested scope replaces the current memo while it lives, and the outer one is current
      // again once it ends.
      const PageSetupMemo::Scope nested(inner, *doc, 1);
      EXPECT_EQ(doc->get_page_font_name_to_id(1), page1);
      EXPECT_EQ(PageSetupMemo::current(*doc, 0), nullptr);
    }
    EXPECT_EQ(PageSetupMemo::current(*doc, 0), &memo);
  }
  // Once the outer scope ends, no memo is current.
  EXPECT_EQ(PageSetupMemo::current(*doc, 0), nullptr);
}

TEST(PageResources, StripFontSubsetPrefix) {
  // A single leading slash is dropped first. Then a prefix of one to seven characters before the
  // first '+' is removed; an eight-character prefix or an empty one leaves the name as it is.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/ABCDEF+Arial-Bold", "Arial-Bold"},
      {"A+B", "B"},
      {"ABCDEFG+Times", "Times"},
      {"ABCDEFGH+Times", "ABCDEFGH+Times"},
      {"+Times", "+Times"},
      {"AB+CD+EF", "CD+EF"},
      {"//F1", "/F1"},
      {"/", ""},
      {"", ""},
      {"Helvetica", "Helvetica"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_font_subset_prefix(in), out) << in;
}

}  // namespace
}  // namespace KorExtract
