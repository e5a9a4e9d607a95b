/*
 * Checks pages_at_positions_in_revisions, which reports, for each asked position in the newest
 * file's page order, the objects that held that position in an earlier revision's page tree and
 * differ from the newest page there. Each case builds a PDF with PdfBuilder, where every
 * write_xref_table closes one revision, and opens it from memory. It then builds ObjectRevisions
 * over the document and compares the result with a map of position to object numbers. An empty map
 * means that no asked position ever held another object.
 */
#include "pdf/revision_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "pdf/object_revisions.h"
#include "support/pdf_builder.h"

namespace {

using KorExtract::KorPdfDocument;
using korvane_test::PdfBuilder;
using korvane_test::to_string;

// Written inside /Kids instead of referenced; the same text is later passed to inline_object_id,
// so the two uses must stay identical.
const std::string kInlinePage = "<< /Type /Page /MediaBox [0 0 612 792] >>";

std::string page() { return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"; }

std::string tree(const std::string& kids) {
  // /Count is fixed at 2 whatever /Kids holds, even where it lists three kids.
  return "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>";
}

// The first revision: catalog 1, tree 2 of pages 3 and 4.
PdfBuilder first() {
  // Objects added before write_xref_table form this revision; a caller can keep adding objects and
  // write another table to append an update.
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, tree("3 0 R 4 0 R"));
  b.add_object(3, page());
  b.add_object(4, page());
  b.set_root(1);
  b.write_xref_table();
  return b;
}

// Catalog 1, the first revision's objects, then an update of the given objects.
std::string two_revisions(const std::vector<std::pair<int, std::string>>& first,
                          const std::vector<std::pair<int, std::string>>& update) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (const auto& [num, text] : first) b.add_object(num, text);
  b.set_root(1);
  b.write_xref_table();
  // Objects added after the first table form the incremental update, so reusing a number replaces
  // that object in the newest revision.
  for (const auto& [num, text] : update) b.add_object(num, text);
  b.write_xref_table();
  return to_string(b.bytes());
}

// The objects that were the newest file's pages at their positions in an earlier revision's
// page tree, whichever way the revisions are joined and the trees shaped.
TEST(RevisionPages, PagesAtTheirPositionsInEveryTree) {
  struct Case {
    const char* name;
    std::function<std::string()> file;
    // Zero-based positions in the newest file's page order to ask about.
    std::set<int> positions;
    // Expected result: position to the object numbers that held it earlier; 0 marks the page
    // written inside /Kids.
    std::map<int, std::set<int>> earlier;
  };
  const std::vector<Case> cases = {
      {"page 3 renumbered 5 in an update",
       [] {
         PdfBuilder b = first();
         // Page 5 takes page 3's place, so position 0 differs from the first revision while
         // position 1, page 4 in both, does not.
         b.add_object(2, tree("5 0 R 4 0 R"));
         b.add_object(5, page());
         b.write_xref_table();
         return to_string(b.bytes());
       },
       {0, 1},
       {{0, {3}}}},
      {"the page changed, not the tree: nothing else was the page",
       [] {
         PdfBuilder b = first();
         b.add_object(3, page());
         b.write_xref_table();
         return to_string(b.bytes());
       },
       {0},
       {}},
      {"renumbered in a whole save appended without /Prev",
       [] {
         // Starts from the finished first file and appends a full second save; old positions 0 and
         // 1 held 3 and 4, against 4 and 5 now.
         PdfBuilder b(to_string(first().bytes()));
         b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.add_object(2, tree("4 0 R 5 0 R"));
         b.add_object(4, page());
         b.add_object(5, page());
         b.set_root(1);
         b.write_xref_table();
         return to_string(b.bytes());
       },
       {0, 1},
       {{1, {4}}, {0, {3}}}},
      {"an earlier tree of two levels, and a catalog of its own",
       [] {
         PdfBuilder b;
         b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.add_object(2, tree("6 0 R 4 0 R"));
         // Page 3 sits under node 6, so walking both levels gives the order 3, 4.
         b.add_object(6, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>");
         b.add_object(3, page());
         b.add_object(4, page());
         b.set_root(1);
         b.write_xref_table();
         b.add_object(7, "<< /Type /Catalog /Pages 8 0 R >>");
         b.add_object(8, tree("5 0 R 4 0 R"));
         b.add_object(5, page());
         b.set_root(7);
         b.write_xref_table();
         return to_string(b.bytes());
       },
       {0},
       {{0, {3}}}},
      {"an earlier tree whose node lists itself: walked once",
       [] {
         PdfBuilder b;
         b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         // Node 2 lists itself twice; walking it once leaves page 3 at position 0 and no earlier
         // page at position 1.
         b.add_object(2, tree("2 0 R 3 0 R 2 0 R"));
         b.add_object(3, page());
         b.set_root(1);
         b.write_xref_table();
         b.add_object(2, tree("5 0 R 4 0 R"));
         b.add_object(4, page());
         b.add_object(5, page());
         b.write_xref_table();
         return to_string(b.bytes());
       },
       {0, 1},
       {{0, {3}}}},
      // Each revision's tree is read by the one page walk with that revision's reader.
      {"/Kids an array object that an update changed, the node as it was",
       [] {
         return two_revisions({{2, "<< /Type /Pages /Kids 6 0 R /Count 2 >>"},
                               {6, "[3 0 R 4 0 R]"}, {3, page()}, {4, page()}},
                              {{6, "[5 0 R 4 0 R]"}, {5, page()}});
       },
       {0, 1},
       {{0, {3}}}},
      {"a page written inside /Kids keeps the places after it",
       [] {
         return two_revisions({{2, tree(kInlinePage + " 3 0 R 4 0 R")}, {3, page()}, {4, page()}},
                              {{2, tree(kInlinePage + " 5 0 R 4 0 R")}, {5, page()}});
       },
       {1, 2},
       {{1, {3}}}},
      {"an earlier page written inside /Kids",
       [] {
         return two_revisions({{2, tree(kInlinePage + " 4 0 R")}, {4, page()}},
                              {{2, tree("5 0 R 4 0 R")}, {5, page()}});
       },
       {0},
       {{0, {0}}}},
      {"a kid without /Type whose /Kids is no array is a page",
       [] {
         return two_revisions(
             {{2, tree("3 0 R 4 0 R")},
              {3, "<< /Parent 2 0 R /Kids null /MediaBox [0 0 612 792] >>"}, {4, page()}},
             {{2, tree("5 0 R 4 0 R")}, {5, page()}});
       },
       {0},
       {{0, {3}}}},
      {"a kid of another /Type is no node, whatever its /Kids",
       [] {
         // Object 7 is neither page nor node, so it takes no position: page 4 is at position 0 in
         // that revision, against 5 now.
         return two_revisions({{2, tree("7 0 R 4 0 R")}, {7, "<< /Type /Annot /Kids [3 0 R] >>"},
                               {3, page()}, {4, page()}},
                              {{2, tree("5 0 R 4 0 R")}, {5, page()}});
       },
       {0},
       {{0, {4}}}},
      {"a node that a later revision makes a page, the tree above it as it was",
       [] {
         // The update makes object 3 a page, but the first revision's tree still reads 3 as a node
         // over page 6, so 6 held position 0.
         return two_revisions(
             {{2, tree("3 0 R 4 0 R")},
              {3, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1 >>"}, {6, page()},
              {4, page()}},
             {{3, page()}});
       },
       {0},
       {{0, {6}}}},
      {"the last of a repeated /Kids",
       [] {
         // Of the two /Kids keys, the later one is read, putting 3 at position 0.
         return two_revisions(
             {{2, "<< /Type /Pages /Kids [4 0 R 4 0 R] /Kids [3 0 R 4 0 R] >>"}, {3, page()},
              {4, page()}},
             {{2, tree("5 0 R 4 0 R")}, {5, page()}});
       },
       {0},
       {{0, {3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = KorPdfDocument::open_from_memory(korvane_test::to_bytes(c.file()));
    ASSERT_TRUE(doc);
    KorExtract::ObjectRevisions revisions(*doc);
    // 0 stands for the page written inside /Kids, served under its negative number.
    std::map<int, std::set<int>> expected;
    for (const auto& [index, nums] : c.earlier) {
      for (const int num : nums) {
        // Swaps the placeholder 0 for the number the document serves the inline page under, so {0,
        // {0}} becomes {0, {that number}}.
        expected[index].insert(num != 0 ? num : doc->inline_object_id(kInlinePage));
      }
    }
    EXPECT_EQ(KorExtract::pages_at_positions_in_revisions(*doc, revisions, c.positions),
              expected);
  }
}

}  // namespace
