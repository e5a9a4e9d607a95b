// Pages written as dictionaries in /Kids, as the layers above the page list see them: their
// boxes and fonts inherited from the tree, and their content.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::PdfBuilder;
using korvane_test::to_bytes;
using korvane_test::to_string;
using KorExtract::KorPdfDocument;

// Page dictionaries written inside /Kids, beside references (and comments): pages with their
// content, resources and boxes; they cannot be rewritten, since no object of their own holds
// them.
TEST(FindPages, DictionariesWrittenInKids) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Count 3 /Resources << /Font << /F9 9 0 R >> >> /Kids [ "
                  "% ] << 8 0 R\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                  "/Resources << /Font << /F1 5 0 R >> >> /Annots [ (a]>>) ] >> 3 0 R "
                  "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Contents 6 0 R>> ] >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents 7 0 R >>");
  b.add_stream(4, "", to_bytes("(first) Tj"));
  b.add_stream(6, "", to_bytes("(third) Tj"));
  b.add_stream(7, "", to_bytes("(second) Tj"));
  b.set_root(1);
  b.write_xref_table();
  auto doc = KorPdfDocument::open_from_memory(b.bytes());
  ASSERT_EQ(doc->count_pages(), 3u);
  EXPECT_EQ(to_string(doc->get_page_content(0)), "(first) Tj\n");
  EXPECT_EQ(to_string(doc->get_page_content(1)), "(second) Tj\n");
  EXPECT_EQ(to_string(doc->get_page_content(2)), "(third) Tj\n");
  EXPECT_FLOAT_EQ(doc->get_page_geometry(0).media_box.x1, 200);
  EXPECT_FLOAT_EQ(doc->get_page_geometry(2).media_box.x1, 300);
  EXPECT_EQ(doc->get_page_font_name_to_id(0), (std::map<std::string, int>{{"F1", 5}, {"F9", 9}}));
  EXPECT_EQ(doc->get_page_font_name_to_id(2), (std::map<std::string, int>{{"F9", 9}}));
  EXPECT_TRUE(doc->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("q Q")}}, {})
                  .empty());
  EXPECT_NE(doc->last_save_error().find("/Kids"), std::string::npos);
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental_to_bytes({{1, to_bytes("q Q")}}, {})
                   .empty());
}

}  // namespace
