// The FPDF layer on MuPDF: opening errors, bitmaps, the library's teardown with documents
// still open, and documents used on several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pdfium/fpdf.h"
#include "pdfium/fpdf_internal.h"
#include "pdfium/pdfium_limits.h"
#include "support/pdf_builder.h"
#include "support/scratch_dir.h"

namespace {

using korvane_test::Bytes;

using korvane_test::one_page_pdf;

// 200 x 100 pages, one a content stream, each page filled with its own gray.
Bytes gray_pages(const std::vector<std::string>& grays) {
  korvane_test::PdfBuilder b;
  const int count = static_cast<int>(grays.size());
  std::string kids;
  for (int i = 0; i < count; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (int i = 0; i < count; ++i) {
    b.add_object(3 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                                std::to_string(4 + 2 * i) + " 0 R >>");
    b.add_stream(4 + 2 * i, "", korvane_test::to_bytes(grays[i] + " g 0 0 200 100 re f"));
  }
  b.set_root(1);
  b.write_xref_table();
  return b.bytes();
}

// The page drawn on white at scale 1; empty when anything fails.
std::vector<unsigned char> draw(FPDF_DOCUMENT doc, int index = 0) {
  FPDF_PAGE page = FPDF_LoadPage(doc, index);
  if (page == nullptr) return {};
  const int w = static_cast<int>(FPDF_GetPageWidthF(page));
  const int h = static_cast<int>(FPDF_GetPageHeightF(page));
  FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRA, nullptr, 0);
  FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, FPDF_ANNOT);
  const auto* pixels = static_cast<const unsigned char*>(FPDFBitmap_GetBuffer(bitmap));
  std::vector<unsigned char> copy(pixels, pixels + static_cast<size_t>(h) *
                                                       FPDFBitmap_GetStride(bitmap));
  FPDFBitmap_Destroy(bitmap);
  FPDF_ClosePage(page);
  return copy;
}

TEST(FpdfLayer, OpeningErrorsComeBackAsCodes) {
  FPDF_InitLibrary();
  korvane_test::ScratchDir dir("fpdf");
  const std::string missing = dir.file("missing.pdf");
  EXPECT_EQ(FPDF_LoadDocument(missing.c_str(), nullptr), nullptr);
  EXPECT_EQ(FPDF_GetLastError(), FPDF_ERR_FILE);

  const std::string garbage = "%PDF-1.4\nnothing here";
  EXPECT_EQ(FPDF_LoadMemDocument(garbage.data(), static_cast<int>(garbage.size()), nullptr),
            nullptr);
  EXPECT_EQ(FPDF_GetLastError(), FPDF_ERR_FORMAT);
  EXPECT_EQ(FPDF_LoadMemDocument(garbage.data(), -1, nullptr), nullptr);
  EXPECT_EQ(FPDF_GetLastError(), FPDF_ERR_FILE);

  const Bytes pdf = one_page_pdf("");
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(FPDF_GetLastError(), FPDF_ERR_SUCCESS);
  EXPECT_EQ(FPDF_GetPageCount(doc), 1);
  for (int index : {-1, 1, 1 << 30}) {
    EXPECT_EQ(FPDF_LoadPage(doc, index), nullptr) << index;
    EXPECT_EQ(FPDF_GetLastError(), FPDF_ERR_PAGE);
  }
  FPDF_CloseDocument(doc);
}

TEST(FpdfLayer, BitmapsRefuseBadSizesAndKeepFillsInside) {
  struct Case {
    int width, height, format;
    bool made;
  };
  const Case cases[] = {
      {0, 10, FPDFBitmap_BGRA, false},      {10, -1, FPDFBitmap_BGRA, false},
      {10, 10, 0, false},                   {10, 10, 6, false},
      {1 << 20, 1 << 20, FPDFBitmap_BGRA, false},  // far beyond the pixel budget
      {INT32_MAX, 1, FPDFBitmap_BGRA, false},      // the stride would not fit an int
      {3, 2, FPDFBitmap_BGRA, true},        {5, 1, FPDFBitmap_Gray, true},
  };
  for (const Case& c : cases) {
    FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(c.width, c.height, c.format, nullptr, 0);
    EXPECT_EQ(bitmap != nullptr, c.made) << c.width << "x" << c.height << " format " << c.format;
    if (bitmap == nullptr) continue;
    // The layer's rows may be longer than their pixels.
    const int bpp = c.format == FPDFBitmap_Gray ? 1 : 4;
    EXPECT_GE(FPDFBitmap_GetStride(bitmap), c.width * bpp);
    EXPECT_EQ(FPDFBitmap_GetFormat(bitmap), c.format);
    FPDFBitmap_Destroy(bitmap);
  }

  FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(3, 2, FPDFBitmap_BGRA, nullptr, 0);
  const int stride = FPDFBitmap_GetStride(bitmap);
  const auto* pixels = static_cast<const unsigned char*>(FPDFBitmap_GetBuffer(bitmap));
  // Rectangles reaching past every edge, including by amounts that overflow an int.
  EXPECT_TRUE(FPDFBitmap_FillRect(bitmap, -5, 1, INT32_MAX, INT32_MAX, 0x80102030));
  EXPECT_TRUE(FPDFBitmap_FillRect(bitmap, INT32_MAX, 0, INT32_MAX, 1, 0xFFFFFFFF));
  const unsigned char filled[4] = {0x30, 0x20, 0x10, 0x80};  // B G R A
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(std::vector<unsigned char>(pixels + x * 4, pixels + x * 4 + 4),
              std::vector<unsigned char>(4, 0)) << x;
    EXPECT_EQ(std::vector<unsigned char>(pixels + stride + x * 4, pixels + stride + x * 4 + 4),
              std::vector<unsigned char>(filled, filled + 4)) << x;
  }
  FPDFBitmap_Destroy(bitmap);
}

// A new bitmap starts transparent black, whatever the last one of its size held.
TEST(FpdfLayer, NewBitmapsStartTransparentBlack) {
  for (int round = 0; round < 3; ++round) {
    FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(7, 5, FPDFBitmap_BGRA, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    const size_t size = static_cast<size_t>(FPDFBitmap_GetStride(bitmap)) * 5;
    auto* pixels = static_cast<unsigned char*>(FPDFBitmap_GetBuffer(bitmap));
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + size), std::vector<unsigned char>(size, 0))
        << "round " << round;
    std::fill(pixels, pixels + size, static_cast<unsigned char>(0xAB));
    FPDFBitmap_Destroy(bitmap);
  }
}

// Drawing over a bitmap keeps the colour of its translucent pixels, however they got there: a
// blank page leaves every pixel as it was, up to rounding.
TEST(FpdfLayer, DrawingKeepsTranslucentPixelsOfTheBitmap) {
  const unsigned char translucent[4] = {50, 100, 200, 128};  // B G R A
  struct Case {
    const char* name;
    void (*prepare)(FPDF_BITMAP bitmap, const unsigned char* pixel);
  };
  const Case cases[] = {
      {"written through the buffer after an opaque fill",
       [](FPDF_BITMAP bitmap, const unsigned char* pixel) {
         FPDFBitmap_FillRect(bitmap, 0, 0, 4, 4, 0xFFFFFFFF);
         std::copy(pixel, pixel + 4, static_cast<unsigned char*>(FPDFBitmap_GetBuffer(bitmap)));
       }},
      {"a translucent fill of the whole bitmap",
       [](FPDF_BITMAP bitmap, const unsigned char*) {
         FPDFBitmap_FillRect(bitmap, 0, 0, 4, 4, 0x80C86432);
       }},
      {"a translucent fill of one pixel after an opaque fill",
       [](FPDF_BITMAP bitmap, const unsigned char*) {
         FPDFBitmap_FillRect(bitmap, 0, 0, 4, 4, 0xFFFFFFFF);
         FPDFBitmap_FillRect(bitmap, 0, 0, 1, 1, 0x80C86432);
       }},
  };
  const Bytes pdf = one_page_pdf("");
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  FPDF_PAGE page = FPDF_LoadPage(doc, 0);
  ASSERT_NE(page, nullptr);
  for (const Case& c : cases) {
    FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(4, 4, FPDFBitmap_BGRA, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    c.prepare(bitmap, translucent);
    FPDF_RenderPageBitmap(bitmap, page, 0, 0, 4, 4, 0, FPDF_ANNOT);
    const auto* pixel = static_cast<const unsigned char*>(FPDFBitmap_GetBuffer(bitmap));
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(pixel[i], translucent[i], 2) << c.name << ", byte " << i;
    }
    FPDFBitmap_Destroy(bitmap);
  }
  FPDF_ClosePage(page);
  FPDF_CloseDocument(doc);
}

// A page whose annotations are all links is drawn without resolving them, and keeps them; the
// appearance of any other annotation beside them is still drawn.
TEST(FpdfLayer, PagesKeepTheirLinksAndDrawTheirAppearances) {
  const std::string link = "/Type /Annot /Subtype /Link /Rect [10 10 30 30] /Border [0 0 1] ";
  const std::string square = "/Type /Annot /Subtype /Square /Rect [10 10 30 30] ";
  const std::string red_box = " /AP << /N 9 0 R >>";
  struct Case {
    const char* name;
    std::vector<std::string> annots;  // annotation dictionaries, without << >>
    bool red;                          // the centre of the rectangle is drawn red
  };
  const Case cases[] = {
      {"links to a page and to a name", {link + "/Dest [4 0 R /XYZ 0 100 0]", link + "/Dest (far)"},
       false},
      {"a link beside a square with an appearance", {link + "/Dest [4 0 R /Fit]", square + red_box},
       true},
  };
  for (const Case& c : cases) {
    korvane_test::PdfBuilder b;
    std::string refs;
    for (size_t i = 0; i < c.annots.size(); ++i) refs += std::to_string(10 + i) + " 0 R ";
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 8 0 R >> >>");
    b.add_object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [" + refs +
                        "] >>");
    b.add_object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    b.add_object(8, "<< /Names [(far) [4 0 R /Fit]] >>");
    b.add_stream(9, "/Type /XObject /Subtype /Form /BBox [0 0 20 20]",
                 korvane_test::to_bytes("1 0 0 rg 0 0 20 20 re f"));
    for (size_t i = 0; i < c.annots.size(); ++i) {
      b.add_object(static_cast<int>(10 + i), "<< " + c.annots[i] + " >>");
    }
    b.set_root(1);
    b.write_xref_table();
    const Bytes pdf = b.bytes();
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
    ASSERT_NE(doc, nullptr) << c.name;
    const std::vector<unsigned char> pixels = draw(doc);
    ASSERT_FALSE(pixels.empty()) << c.name;
    // Pixel (20, 80) from the top-left: the centre of the rectangle, in BGRA.
    const size_t at = (80 * static_cast<size_t>(pixels.size() / 100) + 20 * 4);
    const std::vector<unsigned char> seen(pixels.begin() + at, pixels.begin() + at + 4);
    const std::vector<unsigned char> red = {0, 0, 255, 255}, white = {255, 255, 255, 255};
    EXPECT_EQ(seen, c.red ? red : white) << c.name;
    // The page dictionary still lists every annotation.
    FPDF_PAGE page = FPDF_LoadPage(doc, 0);
    ASSERT_NE(page, nullptr);
    int count = -1;
    KvFpdf::guarded(doc->ctx, [&](fz_context* ctx) {
      count = pdf_array_len(ctx, pdf_dict_get(ctx, page->obj, PDF_NAME(Annots)));
    });
    EXPECT_EQ(count, static_cast<int>(c.annots.size())) << c.name;
    EXPECT_FALSE(doc->modified) << c.name;
    FPDF_ClosePage(page);
    FPDF_CloseDocument(doc);
  }
}

// An edit that fails part way has already changed the document (here: the image streams are
// added before the page's /XObject entry, which is no dictionary, refuses the name). Such a
// document must not be kept and handed to the next open of the same bytes.
TEST(FpdfLayer, FailedEditIsNeverHandedToTheNextOpen) {
  FPDF_InitLibrary();
  korvane_test::PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] "
                  "/Resources << /XObject 7 >> >>");
  b.set_root(1);
  b.write_xref_table();
  const Bytes pdf = b.bytes();
  auto objects = [](FPDF_DOCUMENT doc) {
    int count = -1;
    KvFpdf::guarded(doc->ctx, [&](fz_context* ctx) { count = pdf_xref_len(ctx, doc->doc); });
    return count;
  };
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  const int fresh = objects(doc);
  FPDF_PAGE page = FPDF_LoadPage(doc, 0);
  ASSERT_NE(page, nullptr);
  FPDF_PAGEOBJECT image = FPDFPageObj_NewImageObj(doc);
  FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(2, 2, FPDFBitmap_BGRA, nullptr, 0);
  FPDFBitmap_FillRect(bitmap, 0, 0, 2, 2, 0xFFFF0000);
  ASSERT_TRUE(FPDFImageObj_SetBitmap(&page, 1, image, bitmap));
  FPDFBitmap_Destroy(bitmap);
  FPDFPage_InsertObject(page, image);
  EXPECT_FALSE(FPDFPage_GenerateContent(page));
  EXPECT_TRUE(doc->modified);
  ASSERT_GT(objects(doc), fresh);  // the fixture fails after the change, as it should
  FPDF_ClosePage(page);
  FPDF_CloseDocument(doc);

  FPDF_DOCUMENT again = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(objects(again), fresh);
  EXPECT_FALSE(again->modified);
  FPDF_CloseDocument(again);
}

// A new image is drawn in the page's default coordinates whatever the kept content leaves: a
// stray Q then a scale, or states left open. Content with more stray Q than the wrappers may
// save is refused with the reason, and the page keeps its content.
TEST(FpdfLayer, NewImagesIgnoreTheStateTheContentLeaves) {
  FPDF_InitLibrary();
  auto add_red_image = [](FPDF_DOCUMENT doc) {
    FPDF_PAGE page = FPDF_LoadPage(doc, 0);
    FPDF_PAGEOBJECT image = FPDFPageObj_NewImageObj(doc);
    FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(1, 1, FPDFBitmap_BGRA, nullptr, 0);
    FPDFBitmap_FillRect(bitmap, 0, 0, 1, 1, 0xFFFF0000);
    FPDFImageObj_SetBitmap(&page, 1, image, bitmap);
    FPDFBitmap_Destroy(bitmap);
    FPDFPageObj_Transform(image, 100, 0, 0, 50, 50, 25);
    FPDFPage_InsertObject(page, image);
    const bool generated = FPDFPage_GenerateContent(page);
    FPDF_ClosePage(page);
    return generated;
  };
  auto pixel = [](const std::vector<unsigned char>& drawn, int x, int y) {
    const unsigned char* p = drawn.data() + (static_cast<size_t>(y) * 200 + x) * 4;
    return std::vector<unsigned char>(p, p + 3);  // blue, green, red
  };
  const std::vector<unsigned char> red = {0, 0, 255}, white = {255, 255, 255};
  for (const std::string content : {"Q 0.5 0 0 0.5 0 0 cm", "q Q Q Q 2 0 0 2 0 0 cm q",
                                    "q 0.5 0 0 0.5 0 0 cm q"}) {
    SCOPED_TRACE(content);
    const Bytes pdf = one_page_pdf(content);
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(add_red_image(doc));
    const std::vector<unsigned char> drawn = draw(doc);
    ASSERT_EQ(drawn.size(), 200u * 100 * 4);
    EXPECT_EQ(pixel(drawn, 100, 50), red);
    EXPECT_EQ(pixel(drawn, 55, 70), red);
    EXPECT_EQ(pixel(drawn, 45, 50), white);
    EXPECT_EQ(pixel(drawn, 100, 80), white);
    FPDF_CloseDocument(doc);
  }
  std::string stray;
  for (int i = 0; i < 4097; ++i) stray += "Q ";
  const Bytes pdf = one_page_pdf(stray);
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(add_red_image(doc));
  EXPECT_EQ(FPDF_GetLastError(), FPDF_ERR_PAGE);
  EXPECT_STREQ(KvFpdf_GetLastErrorText(),
               "the page's content restores more graphics states than it saves");
  EXPECT_EQ(pixel(draw(doc), 100, 50), white);
  FPDF_CloseDocument(doc);
}

// Drawing reports its outcome: a page MuPDF cannot draw is a failure with MuPDF's reason, a
// page it only warns about is drawn.
TEST(FpdfLayer, RenderingReportsPagesThatCannotBeDrawn) {
  FPDF_InitLibrary();
  struct Case {
    const char* name;
    std::string content;
    unsigned long error;
  };
  const Case cases[] = {
      {"plain fill", "1 0 0 rg 0 0 200 100 re f", FPDF_ERR_SUCCESS},
      {"unknown operator", "1 0 0 rg 1 2 bogus 0 0 200 100 re f", FPDF_ERR_SUCCESS},
      {"mesh shading that is no stream", "/S sh", FPDF_ERR_PAGE},
  };
  for (const Case& c : cases) {
    korvane_test::PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                    "/Resources << /Shading << /S 5 0 R >> >> >>");
    b.add_stream(4, "", korvane_test::to_bytes(c.content));
    b.add_object(5, "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 32 "
                    "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1 0 1 0 1] >>");
    b.set_root(1);
    b.write_xref_table();
    const Bytes pdf = b.bytes();
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
    ASSERT_NE(doc, nullptr) << c.name;
    FPDF_PAGE page = FPDF_LoadPage(doc, 0);
    ASSERT_NE(page, nullptr) << c.name;
    FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(200, 100, FPDFBitmap_BGRA, nullptr, 0);
    FPDFBitmap_FillRect(bitmap, 0, 0, 200, 100, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap, page, 0, 0, 200, 100, 0, FPDF_ANNOT);
    EXPECT_EQ(FPDF_GetLastError(), c.error) << c.name;
    EXPECT_EQ(std::string(KvFpdf_GetLastErrorText()).empty(), c.error == FPDF_ERR_SUCCESS)
        << c.name << ": " << KvFpdf_GetLastErrorText();
    FPDFBitmap_Destroy(bitmap);
    FPDF_ClosePage(page);
    FPDF_CloseDocument(doc);
  }
}

// MuPDF and the decoders it drives get no single block beyond the layer's bound: a hostile
// JBIG2 symbol dictionary asked for 2 GiB, and then for more, until the process was killed
// (fuzz seed fuzz/corpus/render_page_fuzz/jbig2_symbols_ask_2gib.pdf).
TEST(FpdfLayer, MupdfAllocationsAreBounded) {
  const Bytes pdf = one_page_pdf("");
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  void* small = fz_malloc_no_throw(doc->ctx, 1 << 20);
  void* huge = fz_malloc_no_throw(doc->ctx, KvFpdf::kMaxMupdfAllocationBytes + 1);
  void* grown = fz_realloc_no_throw(doc->ctx, small, KvFpdf::kMaxMupdfAllocationBytes + 1);
  EXPECT_NE(small, nullptr);
  EXPECT_EQ(huge, nullptr);
  EXPECT_EQ(grown, nullptr);  // and small is still ours to free
  fz_free(doc->ctx, huge);
  fz_free(doc->ctx, small);
  FPDF_CloseDocument(doc);
}

// A teardown at exit while another service still holds a document: the document keeps
// working, and a document opened afterwards too.
TEST(FpdfLayer, TeardownSparesOpenDocuments) {
  FPDF_InitLibrary();
  const Bytes pdf = one_page_pdf("1 0 0 rg 0 0 200 100 re f");
  FPDF_DOCUMENT held = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  ASSERT_NE(held, nullptr);
  const std::vector<unsigned char> before = draw(held);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before[2], 255);  // red

  FPDF_DestroyLibrary();
  EXPECT_EQ(draw(held), before);
  FPDF_DOCUMENT later = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(draw(later), before);
  FPDF_CloseDocument(later);
  FPDF_CloseDocument(held);
  FPDF_InitLibrary();
}

// A document drawn and then given a page at its front: what drawing kept of the page tree
// must not send a page number to its old page.
TEST(FpdfLayer, PagesImportedAfterDrawingKeepTheirNumbers) {
  FPDF_InitLibrary();
  const Bytes dest_pdf = gray_pages({"0.2", "0.4"});
  const Bytes src_pdf = gray_pages({"0.6", "0.8"});
  FPDF_DOCUMENT dest = FPDF_LoadMemDocument64(dest_pdf.data(), dest_pdf.size(), nullptr);
  FPDF_DOCUMENT src = FPDF_LoadMemDocument64(src_pdf.data(), src_pdf.size(), nullptr);
  ASSERT_NE(dest, nullptr);
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(draw(dest, 1).at(0), 102);  // 0.4 gray
  ASSERT_EQ(FPDF_ImportPages(dest, src, "2", 0), 1);
  EXPECT_EQ(FPDF_GetPageCount(dest), 3);
  const int expected[] = {204, 51, 102};  // 0.8, 0.2, 0.4
  for (int i = 0; i < 3; ++i) {
    const std::vector<unsigned char> pixels = draw(dest, i);
    ASSERT_FALSE(pixels.empty()) << "page " << i;
    EXPECT_EQ(pixels[0], expected[i]) << "page " << i;
  }
  FPDF_CloseDocument(src);
  FPDF_CloseDocument(dest);
}

TEST(FpdfLayer, DocumentsOnSeveralThreadsAtOnce) {
  FPDF_InitLibrary();
  const std::vector<std::string> contents = {"1 0 0 rg 0 0 100 100 re f",
                                             "0 0 1 rg 50 0 150 100 re f",
                                             "0.3 g 0 0 200 50 re f", ""};
  std::vector<std::vector<unsigned char>> expected;
  for (const std::string& content : contents) {
    const Bytes pdf = one_page_pdf(content);
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
    expected.push_back(draw(doc));
    FPDF_CloseDocument(doc);
  }
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const size_t which = t % contents.size();
      const Bytes pdf = one_page_pdf(contents[which]);
      for (int round = 0; round < 20; ++round) {
        FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
        if (doc == nullptr || draw(doc) != expected[which]) ++mismatches[t];
        FPDF_CloseDocument(doc);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
