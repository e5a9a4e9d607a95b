/*
 * Tests two KorPdfDocument behaviours. count_pages uses page_ids whenever it is non-empty, and
 * fallback_content_ids only otherwise. clear_page_cache keeps the object and object-stream caches.
 */
#include "pdf/document.h"

#include <gtest/gtest.h>

#include "support/pdf_builder.h"

using namespace KorExtract;
using namespace korvane_test;

namespace {

TEST(CountPages, NeverMixesTheTwoLists) {
  auto doc = make_document(Bytes{}, {});
  EXPECT_EQ(doc->count_pages(), 0u);
  doc->fallback_content_ids = {7, 8, 9};
  EXPECT_EQ(doc->count_pages(), 3u);
  doc->page_ids = {3};
  EXPECT_EQ(doc->count_pages(), 1u);
}

TEST(ClearPageCache, LeavesCachesAndResultsUnchanged) {
  PdfBuilder b;
  b.add_object_stream(10, {{4, "(packed)"}});
  b.add_object(5, "(plain)");
  auto doc = make_document(b);
  EXPECT_EQ(doc->read_obj(4).body, "(packed)");
  // read_obj gives the plain object's body with a trailing newline and the packed object's body
  // without one.
  EXPECT_EQ(doc->read_obj(5).body, "(plain)\n");
  doc->clear_page_cache();
  EXPECT_EQ(doc->object_cache.size(), 2u);
  EXPECT_EQ(doc->objstm_cache.size(), 1u);
  EXPECT_EQ(doc->read_obj(4).body, "(packed)");
}

}  // namespace
