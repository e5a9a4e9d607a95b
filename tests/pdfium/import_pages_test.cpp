// Importing pages walks the page trees as they are, whatever /Count they claim, and puts the
// pages at their place in one splice: nested trees, loops, and counts that lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfium/fpdf.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::Bytes;

// A document from its catalog's /Pages node (object 2) and further objects; pages are told
// apart by their widths.
Bytes tree(const std::string& root, const std::vector<std::pair<int, std::string>>& objects) {
  return korvane_test::page_tree_pdf(root, objects);
}

std::string page(int parent, int width) {
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 " +
         std::to_string(width) + " 100] >>";
}

std::vector<int> widths(FPDF_DOCUMENT doc) {
  std::vector<int> out;
  for (int i = 0; i < FPDF_GetPageCount(doc); ++i) {
    FPDF_PAGE p = FPDF_LoadPage(doc, i);
    out.push_back(p == nullptr ? -1 : static_cast<int>(FPDF_GetPageWidthF(p)));
    FPDF_ClosePage(p);
  }
  return out;
}

// Pages 110, 120 under node 3, then 130 under the root.
Bytes nested_dest() {
  return tree("<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>",
              {{3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>"},
               {4, page(3, 110)}, {5, page(3, 120)}, {6, page(2, 130)}});
}

TEST(ImportPages, SourcePagesAreTheTreesNotItsCount) {
  FPDF_InitLibrary();
  struct Case {
    const char* name;
    Bytes source;
    const char* range;
    std::vector<int> imported;  // widths, in order; empty when refused
  };
  const Bytes claims = tree("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 9999999999 >>",
                            {{3, page(2, 210)}, {4, page(2, 220)}});
  // Node 3 lists the root again, and page 4 twice: the root is entered once, and the page
  // named twice is two pages, as the document core lists them.
  const Bytes loops = tree("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 1 >>",
                           {{3, "<< /Type /Pages /Kids [2 0 R 4 0 R 4 0 R] /Count 1 >>"},
                            {4, page(3, 210)}, {5, page(2, 220)}});
  // A node without /Type but with /Kids, a page written in place, and a kid that is no page.
  const Bytes untyped = tree("<< /Type /Pages /Kids [3 0 R << /MediaBox [0 0 230 100] >> 7] >>",
                             {{3, "<< /Kids [4 0 R] >>"}, {4, page(3, 210)}});
  const Case cases[] = {
      {"a claimed count of ten billion, every page", claims, nullptr, {210, 220}},
      {"a claimed count of ten billion, one page", claims, "1", {210}},
      {"a claimed count of ten billion, a page beyond the tree", claims, "3", {}},
      {"a tree that loops", loops, nullptr, {210, 210, 220}},
      {"a tree that loops, ranges counting the page named twice", loops, "2-3", {210, 220}},
      {"untyped nodes and pages written in place", untyped, "2,1", {230, 210}},
  };
  for (const Case& c : cases) {
    FPDF_DOCUMENT src = FPDF_LoadMemDocument64(c.source.data(), c.source.size(), nullptr);
    FPDF_DOCUMENT dest = FPDF_CreateNewDocument();
    ASSERT_NE(src, nullptr) << c.name;
    const bool imported = FPDF_ImportPages(dest, src, c.range, 0) != 0;
    EXPECT_EQ(imported, !c.imported.empty()) << c.name;
    EXPECT_EQ(widths(dest), c.imported) << c.name;
    FPDF_CloseDocument(dest);
    FPDF_CloseDocument(src);
  }
}

TEST(ImportPages, PagesGoToTheirPlaceInNestedTrees) {
  FPDF_InitLibrary();
  const Bytes src_pdf = tree("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                             {{3, page(2, 210)}, {4, page(2, 220)}});
  struct Case {
    int index;
    std::vector<int> widths;
  };
  const Case cases[] = {
      {0, {210, 220, 110, 120, 130}},  {1, {110, 210, 220, 120, 130}},
      {2, {110, 120, 210, 220, 130}},  {3, {110, 120, 130, 210, 220}},
      {99, {110, 120, 130, 210, 220}}, {-5, {210, 220, 110, 120, 130}},
  };
  for (const Case& c : cases) {
    const Bytes dest_pdf = nested_dest();
    FPDF_DOCUMENT src = FPDF_LoadMemDocument64(src_pdf.data(), src_pdf.size(), nullptr);
    FPDF_DOCUMENT dest = FPDF_LoadMemDocument64(dest_pdf.data(), dest_pdf.size(), nullptr);
    ASSERT_TRUE(FPDF_ImportPages(dest, src, nullptr, c.index)) << c.index;
    // The counts of the nodes are the pages under them: the layer finds each page by them.
    EXPECT_EQ(widths(dest), c.widths) << c.index;
    FPDF_CloseDocument(dest);
    FPDF_CloseDocument(src);
  }
}

TEST(ImportPages, DestinationCountsAreMadeTrue) {
  FPDF_InitLibrary();
  // The destination's root claims a million pages under a node that claims none.
  Bytes dest_pdf = tree("<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 1000000 >>",
                        {{3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 0 >>"},
                         {4, page(3, 110)}, {5, page(3, 120)}, {6, page(2, 130)}});
  const Bytes src_pdf = tree("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", {{3, page(2, 210)}});
  FPDF_DOCUMENT src = FPDF_LoadMemDocument64(src_pdf.data(), src_pdf.size(), nullptr);
  FPDF_DOCUMENT dest = FPDF_LoadMemDocument64(dest_pdf.data(), dest_pdf.size(), nullptr);
  ASSERT_TRUE(FPDF_ImportPages(dest, src, "1", 2));
  EXPECT_EQ(widths(dest), (std::vector<int>{110, 120, 210, 130}));
  FPDF_CloseDocument(dest);
  FPDF_CloseDocument(src);
}

}  // namespace
