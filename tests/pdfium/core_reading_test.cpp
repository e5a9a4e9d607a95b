// A layer document holds the pages the document core reads in the same bytes, and a full save
// holds them as the core reads it, or fails saying why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "pdfium/core_reading.h"
#include "pdfium/fpdf.h"
#include "pdfium/fpdf_internal.h"
#include "support/layer_pages.h"
#include "support/pdf_builder.h"
#include "support/qpdf_check.h"
#include "support/requirements.h"
#include "support/save_sink.h"
#include "support/scratch_dir.h"

namespace {

using korvane_test::Bytes;

std::string page(int width, int contents) {
  return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) +
         " 100] /Contents " + std::to_string(contents) + " 0 R >>";
}

Bytes text_stream(const std::string& word) {
  return korvane_test::to_bytes("BT /F1 12 Tf 10 50 Td (" + word + ") Tj ET");
}

// Two revisions: the first holds the catalog, the tree and pages 200 and 300 wide; the second
// makes the second page 350 wide and links back to the first by prev, written in its place.
Bytes with_prev(const std::string& prev) {
  korvane_test::PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.add_object(3, page(200, 5));
  b.add_object(4, page(300, 5));
  b.add_stream(5, "", text_stream("first"));
  b.set_root(1);
  b.write_xref_table();
  const std::string first = std::to_string(b.last_xref_offset());
  b.add_object(4, page(350, 5));
  b.write_xref_table();
  std::string text = korvane_test::to_string(b.bytes());
  const std::string link = "/Prev " + first;
  text.replace(text.rfind(link), link.size(),
               "/Prev " + (prev.find('N') == std::string::npos
                               ? prev
                               : prev.substr(0, prev.find('N')) + first +
                                     prev.substr(prev.find('N') + 1)));
  return korvane_test::to_bytes(text);
}

Bytes with_catalog(const std::string& catalog, const std::string& first_page,
                   const std::string& other_root = "") {
  korvane_test::PdfBuilder b;
  b.add_object(1, catalog);
  if (!other_root.empty()) b.add_object(6, other_root);
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.add_object(3, first_page);
  b.add_object(4, page(300, 5));
  b.add_stream(5, "", text_stream("first"));
  b.set_root(1);
  b.write_xref_table();
  return b.bytes();
}

// No page tree: the core takes the two content streams for pages.
Bytes without_tree() {
  korvane_test::PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog >>");
  b.add_stream(5, "", text_stream("first"));
  b.add_stream(6, "", text_stream("second"));
  b.set_root(1);
  b.write_xref_table();
  return b.bytes();
}

std::vector<int> core_widths(const Bytes& bytes) {
  const auto doc = KorExtract::KorPdfDocument::open_in_place(bytes.data(), bytes.size());
  std::vector<int> widths;
  for (size_t i = 0; i < doc->count_pages(); ++i) {
    const KorExtract::PageGeometry g = doc->get_page_geometry(static_cast<int>(i));
    widths.push_back(static_cast<int>(g.media_box.x1 - g.media_box.x0));
  }
  return widths;
}

TEST(CoreReading, PagesMupdfReadsOtherwiseAreTheCores) {
  FPDF_InitLibrary();
  struct Case {
    const char* name;
    Bytes file;
    std::vector<int> widths;  // as the core reads them
  };
  const Case cases[] = {
      // MuPDF stops at a /Prev it does not read and sees neither catalog nor first page.
      {"/Prev as a real", with_prev("N.0"), {200, 350}},
      {"/Prev as a reference", with_prev("N 0 R"), {200, 350}},
      {"/Prev as an array", with_prev("[N]"), {200, 350}},
      // MuPDF cannot parse the catalog, or the root of the page tree.
      {"a catalog with a stray reference",
       with_catalog("<< /Type /Catalog /X 1 0 R 0 R /Pages 2 0 R >>", page(200, 5)), {200, 300}},
      {"a root node with a stray reference",
       with_catalog("<< /Type /Catalog /Pages 6 0 R >>", page(250, 5),
                    "<< /Type /Pages /X 1 0 R 0 R /Kids [3 0 R 4 0 R] /Count 2 >>"),
       {250, 300}},
      {"content streams without a page tree", without_tree(), {595, 595}},
  };
  KORVANE_REQUIRE_INPUT(korvane_test::qpdf_available(), "qpdf");
  korvane_test::ScratchDir dir("core-reading");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(core_widths(c.file), c.widths);
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(c.file.data(), c.file.size(), nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->pages_unlike_core.empty()) << doc->pages_unlike_core;
    EXPECT_EQ(korvane_test::layer_page_widths(doc), c.widths);
    korvane_test::SaveSink sink;
    ASSERT_TRUE(FPDF_SaveAsCopy(doc, &sink.header, 0)) << KvFpdf_GetLastErrorText();
    FPDF_CloseDocument(doc);
    EXPECT_EQ(core_widths(sink.bytes), c.widths);
    const std::string path = dir.file("saved.pdf");
    ASSERT_TRUE(korvane_test::write_bytes(path, sink.bytes));
    EXPECT_EQ(korvane_test::qpdf_page_count(path), static_cast<int>(c.widths.size()));
    EXPECT_EQ(korvane_test::qpdf_check(path).status, 0);
  }
}

TEST(CoreReading, FilesMupdfReadsAsTheCoreAreLeftAsTheyAre) {
  FPDF_InitLibrary();
  const Bytes file = with_prev("N");
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(file.data(), file.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  // Nothing was lent: the document is still its bytes, saved by copying them.
  EXPECT_FALSE(doc->modified);
  EXPECT_EQ(doc->doc->repair_attempted, 0);
  EXPECT_EQ(korvane_test::layer_page_widths(doc), (std::vector<int>{200, 350}));
  FPDF_CloseDocument(doc);
}

TEST(CoreReading, PagesThatStayOtherwiseAreNotSaved) {
  FPDF_InitLibrary();
  // The page's number is too far beyond the file's few objects for MuPDF to take the core's
  // index, and MuPDF does not follow the /Prev to the objects before it.
  korvane_test::PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [8000000 0 R] /Count 1 >>");
  b.add_object(8000000, page(200, 5));
  b.add_stream(5, "", text_stream("first"));
  b.set_root(1);
  b.write_xref_table();
  const std::string first = std::to_string(b.last_xref_offset());
  b.add_object(6, "<< /Producer (x) >>");
  b.write_xref_table();
  std::string text = korvane_test::to_string(b.bytes());
  text.replace(text.rfind("/Prev " + first), 6 + first.size(), "/Prev " + first + ".0");
  const Bytes file = korvane_test::to_bytes(text);
  ASSERT_EQ(core_widths(file), std::vector<int>{200});
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(file.data(), file.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  korvane_test::SaveSink sink;
  EXPECT_FALSE(FPDF_SaveAsCopy(doc, &sink.header, 0));
  EXPECT_STREQ(KvFpdf_GetLastErrorText(),
               "the page-services layer reads 0 pages in the file, where the document core "
               "reads 1");
  EXPECT_TRUE(sink.bytes.empty());
  // Nor are its pages handed out by an index that would name another page than the core's.
  EXPECT_EQ(FPDF_LoadPage(doc, 0), nullptr);
  FPDF_DOCUMENT into = FPDF_CreateNewDocument();
  EXPECT_FALSE(FPDF_ImportPages(into, doc, nullptr, 0));
  EXPECT_STREQ(KvFpdf_GetLastErrorText(),
               "the source document: the page-services layer reads 0 pages in the file, where "
               "the document core reads 1");
  FPDF_CloseDocument(into);
  FPDF_CloseDocument(doc);
}

TEST(CoreReading, WrittenFilesAreReadAsTheCoreReadsThem) {
  FPDF_InitLibrary();
  const Bytes two = with_catalog("<< /Type /Catalog /Pages 2 0 R >>", page(200, 5));
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(two.data(), two.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(KvFpdf::written_pages_fault(doc, two), "");
  EXPECT_EQ(KvFpdf::written_pages_fault(doc, korvane_test::one_page_pdf("")),
            "the written file's page tree holds 1 pages, where the document holds 2");
  // What MuPDF's writer made of a document whose catalog it had not read.
  korvane_test::PdfBuilder b;
  b.add_object(3, page(200, 5));
  b.set_root(1);
  b.write_xref_table();
  EXPECT_EQ(KvFpdf::written_pages_fault(doc, b.bytes()),
            "the written file's /Root does not read as a dictionary");
  FPDF_CloseDocument(doc);
}

}  // namespace
