// The page services find pages by the document core's walk and measure them by its rules:
// the editor's documents count and load the pages the core lists, and a core document's page
// is the very object the core names, whatever the tree's /Count claims.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fonts/display_matrix.h"
#include "pdf/document.h"
#include "pdfium/document_pages.h"
#include "pdfium/fpdf.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::Bytes;

using korvane_test::page_tree_pdf;

std::string page(int parent, int width, const std::string& extra = "") {
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 " +
         std::to_string(width) + " 100] " + extra + " >>";
}

std::shared_ptr<KorExtract::KorPdfDocument> core_of(const Bytes& bytes) {
  return KorExtract::KorPdfDocument::open_from_memory(bytes);
}

// The widths of the pages as the core measures them: the size page_rect reports.
std::vector<int> core_widths(KorExtract::KorPdfDocument& doc) {
  std::vector<int> out;
  for (size_t i = 0; i < doc.count_pages(); ++i) {
    const KorExtract::PageGeometry g = doc.get_page_geometry(static_cast<int>(i));
    const KorExtract::Rect r =
        KorExtract::transform_rect(g.crop_box, KorExtract::page_display_matrix(g));
    out.push_back(static_cast<int>(r.x1 - r.x0 + 0.5f));
  }
  return out;
}

std::vector<int> editor_widths(FPDF_DOCUMENT doc) {
  std::vector<int> out;
  for (int i = 0; i < FPDF_GetPageCount(doc); ++i) {
    FPDF_PAGE p = FPDF_LoadPage(doc, i);
    out.push_back(p == nullptr ? -1 : static_cast<int>(FPDF_GetPageWidthF(p) + 0.5f));
    FPDF_ClosePage(p);
  }
  return out;
}

std::vector<int> indexed_widths(FPDF_DOCUMENT layer, KorExtract::KorPdfDocument& core) {
  std::vector<int> out;
  for (size_t i = 0; i < core.count_pages(); ++i) {
    const korvane::LayerPage p = korvane::LoadCorePage(layer, core, static_cast<int>(i));
    out.push_back(!p ? -1 : static_cast<int>(FPDF_GetPageWidthF(p.get()) + 0.5f));
  }
  return out;
}

// Every shape of tree gives the editor's documents and the core the same pages, and a core
// document's pages load as the core lists them.
TEST(PageIndex, EditorAndCoreFindTheSamePages) {
  FPDF_InitLibrary();
  struct Case {
    const char* name;
    Bytes pdf;
    std::vector<int> widths;
  };
  const Case cases[] = {
      {"a page named twice", page_tree_pdf("<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>",
                                  {{3, page(2, 110)}, {4, page(2, 120)}}),
       {110, 110, 120}},
      {"the root lists itself", page_tree_pdf("<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>",
                                     {{3, page(2, 110)}}),
       {110}},
      {"a kid claims /Count 0",
       page_tree_pdf("<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 2 >>",
            {{5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 0 >>"},
             {3, page(5, 110)}, {4, page(2, 120)}}),
       {110, 120}},
      {"a font, an annotation, the catalog and a stream are no pages",
       page_tree_pdf("<< /Type /Pages /Kids [5 0 R 6 0 R 1 0 R 7 0 R 3 0 R] /Count 5 >>",
            {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
             {6, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>"},
             {7, "<< /Length 12 >>\nstream\nBT (a) Tj ET\nendstream"}, {3, page(2, 110)}}),
       {110}},
      {"a page written in place",
       page_tree_pdf("<< /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 130 100] >> 3 0 R] >>",
            {{3, page(2, 110)}}),
       {130, 110}},
      {"a catalog's /Pages that is a page", page_tree_pdf(page(1, 140), {}), {140}},
  };
  for (const Case& c : cases) {
    auto core = core_of(c.pdf);
    ASSERT_NE(core, nullptr) << c.name;
    EXPECT_EQ(core_widths(*core), c.widths) << c.name;
    FPDF_DOCUMENT editor = FPDF_LoadMemDocument64(c.pdf.data(), c.pdf.size(), nullptr);
    ASSERT_NE(editor, nullptr) << c.name;
    EXPECT_EQ(editor_widths(editor), c.widths) << c.name;
    EXPECT_EQ(indexed_widths(editor, *core), c.widths) << c.name;
    EXPECT_EQ(FPDF_LoadPage(editor, static_cast<int>(c.widths.size())), nullptr) << c.name;
    FPDF_CloseDocument(editor);
  }
}

// The editor's pages are measured by the core's rules for boxes and their inheritance: the
// same sizes as the core's own reading of the same pages.
TEST(PageIndex, EditorPagesAreMeasuredByTheCoreRules) {
  FPDF_InitLibrary();
  const std::pair<std::string, std::string> shapes[] = {
      {"/MediaBox [0 0 400 100] /Rotate 90", "/CropBox [0 0 300 80]"},
      {"/MediaBox [0 0 300 300]", "/Rotate 7 0 R"},
      {"/MediaBox [0 0 300 200]", "/mediabox [0 0 100 100] /cropbox [0 0 50 50]"},
      {"/MediaBox [0 0 300 200] /CropBox [0 0 100 100]", "/CropBox [0 0 0 0]"},
      {"/MediaBox [0 0 300 200]", "/MediaBox [0 0 612]"},
      {"/MediaBox [0 0 300 200] /Rotate 180", "/Rotate -999"},
      {"", "/MediaBox [0 0 8 0 R 100]"},
      {"/Rotate 270", "/MediaBox [0 0 1e300 100]"},
  };
  for (const auto& [root, leaf] : shapes) {
    const Bytes pdf = page_tree_pdf("<< /Type /Pages /Kids [3 0 R] " + root + " >>",
                           {{3, "<< /Type /Page /Parent 2 0 R " + leaf + " >>"},
                            {7, "90"}, {8, "250"}});
    auto core = core_of(pdf);
    ASSERT_NE(core, nullptr) << leaf;
    const KorExtract::PageGeometry g = core->get_page_geometry(0);
    const KorExtract::Rect shown =
        KorExtract::transform_rect(KorExtract::visible_box(g), KorExtract::page_display_matrix(g));
    FPDF_DOCUMENT editor = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
    FPDF_PAGE p = FPDF_LoadPage(editor, 0);
    ASSERT_NE(p, nullptr) << leaf;
    EXPECT_NEAR(FPDF_GetPageWidthF(p), shown.x1 - shown.x0, 0.01) << root << " / " << leaf;
    EXPECT_NEAR(FPDF_GetPageHeightF(p), shown.y1 - shown.y0, 0.01) << root << " / " << leaf;
    FPDF_ClosePage(p);
    FPDF_CloseDocument(editor);
  }
}

// Where the layer reads the object the core names as something else than a page, the load
// fails saying which page and object; nothing else is drawn in its place.
TEST(PageIndex, APageTheLayerReadsOtherwiseIsNamed) {
  FPDF_InitLibrary();
  const Bytes core_pdf = page_tree_pdf("<< /Type /Pages /Kids [3 0 R] >>", {{3, page(2, 110)}});
  const Bytes layer_pdf =
      page_tree_pdf("<< /Type /Pages /Kids [3 0 R] >>",
           {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  auto core = core_of(core_pdf);
  FPDF_DOCUMENT layer = FPDF_LoadMemDocument64(layer_pdf.data(), layer_pdf.size(), nullptr);
  EXPECT_EQ(korvane::LoadCorePage(layer, *core, 0), nullptr);
  EXPECT_EQ(FPDF_GetLastError(), FPDF_ERR_PAGE);
  EXPECT_STREQ(KvFpdf_GetLastErrorText(),
               "page 0 is object 3 0 R, which the page-services layer does not read as a page");
  EXPECT_EQ(korvane::LoadCorePage(layer, *core, 1), nullptr);
  FPDF_CloseDocument(layer);
}

// A page written in place in a node that is itself written in place is reached from the
// nearest numbered node down the places the core's walk met each step at. The core's index is
// given as the walk records it.
TEST(PageIndex, APageInPlaceInANodeInPlaceIsFound) {
  FPDF_InitLibrary();
  const std::string inner = "<< /Type /Page /MediaBox [0 0 260 100] >>";
  const std::string node = "<< /Type /Pages /Kids [4 0 R " + inner + "] >>";
  const Bytes pdf = page_tree_pdf("<< /Type /Pages /Kids [3 0 R " + node + "] >>",
                                  {{3, page(2, 110)}, {4, page(2, 120)}});
  auto core = core_of(pdf);
  ASSERT_NE(core, nullptr);
  const int node_id = core->inline_object_id(node), page_id = core->inline_object_id(inner);
  core->page_ids = {3, 4, page_id};
  core->page_listings = {{2, 0}, {node_id, 0}, {node_id, 1}};
  core->inline_node_listings = {{node_id, {2, 1}}};
  FPDF_DOCUMENT layer = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  EXPECT_EQ(indexed_widths(layer, *core), (std::vector<int>{110, 120, 260}));
  // A listing that leads to no page is named, not taken for another.
  core->page_listings[2] = {node_id, 5};
  EXPECT_EQ(korvane::LoadCorePage(layer, *core, 2), nullptr);
  EXPECT_STREQ(KvFpdf_GetLastErrorText(),
               "page 2 is written in place in a /Kids array, where the page-services layer finds "
               "no page");
  FPDF_CloseDocument(layer);
}

// Two pages of one document open and drawn in turn: each draws its own content, though MuPDF
// keeps the pages it has open by index.
TEST(PageIndex, PagesOpenTogetherDrawTheirOwnContent) {
  FPDF_InitLibrary();
  const Bytes pdf = page_tree_pdf("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>",
                         {{3, page(2, 100, "/Contents 5 0 R")},
                          {4, page(2, 100, "/Contents 6 0 R")},
                          {5, "<< /Length 21 >>\nstream\n0 g 0 0 100 100 re f\nendstream"},
                          {6, "<< /Length 21 >>\nstream\n1 g 0 0 100 100 re f\nendstream"}});
  auto core = core_of(pdf);
  FPDF_DOCUMENT layer = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  korvane::LayerPage first = korvane::LoadCorePage(layer, *core, 0);
  korvane::LayerPage second = korvane::LoadCorePage(layer, *core, 1);
  ASSERT_TRUE(first && second);
  auto centre = [](FPDF_PAGE p) {
    FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(100, 100, FPDFBitmap_BGRA, nullptr, 0);
    FPDFBitmap_FillRect(bitmap, 0, 0, 100, 100, 0xFF808080);
    FPDF_RenderPageBitmap(bitmap, p, 0, 0, 100, 100, 0, 0);
    const auto* pixels = static_cast<const unsigned char*>(FPDFBitmap_GetBuffer(bitmap));
    const int value = pixels[50 * FPDFBitmap_GetStride(bitmap) + 50 * 4];
    FPDFBitmap_Destroy(bitmap);
    return value;
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(centre(first.get()), 0) << round;
    EXPECT_EQ(centre(second.get()), 255) << round;
  }
  first.reset();
  second.reset();
  FPDF_CloseDocument(layer);
}

}  // namespace
