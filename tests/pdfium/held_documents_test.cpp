// Documents over bytes a holder keeps: the document kept for reopening goes back to the same
// holder's bytes only, never to other bytes that took the place of freed ones, and dropping it
// after its holder is gone reads nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdfium/fpdf.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::Bytes;

// A 200 x 100 page filled with one gray; the same size of file for every gray of one digit.
Bytes gray_page(const std::string& gray) {
  return korvane_test::one_page_pdf(gray + " g 0 0 200 100 re f");
}

// The blue byte of the page's first pixel as drawn from the holder's bytes; -1 on failure.
int first_pixel(const std::shared_ptr<const std::vector<uint8_t>>& holder) {
  FPDF_DOCUMENT doc = KvFpdf_LoadHeldMemDocument(holder, holder->data(), holder->size(), nullptr);
  if (doc == nullptr) return -1;
  FPDF_PAGE page = FPDF_LoadPage(doc, 0);
  FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(20, 10, FPDFBitmap_BGRA, nullptr, 0);
  FPDFBitmap_FillRect(bitmap, 0, 0, 20, 10, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bitmap, page, 0, 0, 20, 10, 0, 0);
  const int blue = FPDF_GetLastError() == FPDF_ERR_SUCCESS
                       ? static_cast<const unsigned char*>(FPDFBitmap_GetBuffer(bitmap))[0]
                       : -1;
  FPDFBitmap_Destroy(bitmap);
  FPDF_ClosePage(page);
  FPDF_CloseDocument(doc);  // kept for reopening, without its holder
  return blue;
}

TEST(HeldDocuments, KeptDocumentServesOnlyItsOwnHolder) {
  FPDF_InitLibrary();
  auto first = std::make_shared<const std::vector<uint8_t>>(gray_page("0.2"));
  EXPECT_EQ(first_pixel(first), 51);
  EXPECT_EQ(first_pixel(first), 51);  // the kept document, handed back
  const uint8_t* place = first->data();
  const size_t size = first->size();
  first.reset();  // the bytes are freed while their document is kept
  // New bytes of the same size, very likely at the same place: another document.
  auto second = std::make_shared<const std::vector<uint8_t>>(gray_page("0.8"));
  ASSERT_EQ(second->size(), size);
  EXPECT_EQ(first_pixel(second), 204) << (second->data() == place ? "same place" : "moved");
  // A copy of the same bytes opened through the layer's own copy is compared, and served.
  const Bytes copy = *second;
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(copy.data(), copy.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(FPDF_GetPageCount(doc), 1);
  FPDF_CloseDocument(doc);
  second.reset();
  // The kept document's holder is gone: opening other bytes drops it without reading them.
  const Bytes other = gray_page("0.4");
  FPDF_DOCUMENT last = FPDF_LoadMemDocument64(other.data(), other.size(), nullptr);
  ASSERT_NE(last, nullptr);
  FPDF_CloseDocument(last);
}

}  // namespace
