// Page objects as the layer collects them from content, and the drawing items built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdfium/drawings.h"
#include "pdfium/fpdf.h"
#include "pdfium/pdfium_limits.h"
#include "pdf/document.h"
#include "support/pdf_builder.h"
#include "support/save_sink.h"

namespace {

using korvane_test::Bytes;

// One 200 x 100 page with the content, a shading /Sh1, a form /Fm1 and a font /F1.
Bytes one_page(const std::string& content) {
  korvane_test::PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
               "/Resources << /Shading << /Sh1 5 0 R >> /XObject << /Fm1 6 0 R >> "
               "/Font << /F1 7 0 R >> >> >>");
  b.add_stream(4, "", korvane_test::to_bytes(content));
  b.add_object(5, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
  b.add_stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
               korvane_test::to_bytes("0 g 0 0 10 10 re f 0 0 m 5 5 l S"));
  b.add_object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.set_root(1);
  b.write_xref_table();
  return b.bytes();
}

// A page of the content, open for the test's lifetime.
class OnePage {
 public:
  explicit OnePage(const std::string& content) : bytes_(one_page(content)) {
    FPDF_InitLibrary();
    doc_ = FPDF_LoadMemDocument64(bytes_.data(), bytes_.size(), nullptr);
    page_ = FPDF_LoadPage(doc_, 0);
  }
  ~OnePage() {
    FPDF_ClosePage(page_);
    FPDF_CloseDocument(doc_);
  }
  FPDF_PAGE page() const { return page_; }
  FPDF_DOCUMENT document() const { return doc_; }

 private:
  Bytes bytes_;
  FPDF_DOCUMENT doc_ = nullptr;
  FPDF_PAGE page_ = nullptr;
};

std::vector<int> object_types(FPDF_PAGE page) {
  std::vector<int> types;
  for (int i = 0; i < FPDFPage_CountObjects(page); ++i) {
    types.push_back(FPDFPageObj_GetType(FPDFPage_GetObject(page, i)));
  }
  return types;
}

// A page read for its paths lists the same paths, skipping everything else, and its content
// cannot be written from them.
TEST(PageObjects, PathsOnlyListsThePathsAndCannotBeWritten) {
  const std::string content =
      "0 g 1 1 5 5 re f BT /F1 10 Tf 20 20 Td (Hi) Tj ET /Sh1 sh /Fm1 Do "
      "q 10 0 0 10 50 50 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q 1 0 0 RG 0 0 m 9 9 l S";
  OnePage all(content), paths(content);
  KvFpdfPage_CollectPathsOnly(paths.page());
  EXPECT_EQ(object_types(paths.page()),
            (std::vector<int>{FPDF_PAGEOBJ_PATH, FPDF_PAGEOBJ_PATH}));
  std::vector<Korvane::KvDrawingItem> from_all = Korvane::GetDrawingsFromPdfium(all.page());
  std::vector<Korvane::KvDrawingItem> from_paths = Korvane::GetDrawingsFromPdfium(paths.page());
  ASSERT_EQ(from_all.size(), 2u);
  ASSERT_EQ(from_paths.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(from_paths[i].type, from_all[i].type);
    EXPECT_EQ(std::vector<float>(from_paths[i].bounds, from_paths[i].bounds + 4),
              std::vector<float>(from_all[i].bounds, from_all[i].bounds + 4));
  }
  EXPECT_FALSE(FPDFPage_GenerateContent(paths.page()));
}

TEST(PageObjects, ListedInContentOrderWithFormsWhole) {
  OnePage p(
      "0 g 1 1 5 5 re f BT /F1 10 Tf 20 20 Td (Hi) Tj ET "
      "q 10 0 0 10 50 50 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q "
      "/Sh1 sh /Fm1 Do 3 Tr BT /F1 10 Tf 20 50 Td (hidden) Tj ET");
  ASSERT_NE(p.page(), nullptr);
  EXPECT_EQ(object_types(p.page()),
            (std::vector<int>{FPDF_PAGEOBJ_PATH, FPDF_PAGEOBJ_TEXT, FPDF_PAGEOBJ_IMAGE,
                              FPDF_PAGEOBJ_SHADING, FPDF_PAGEOBJ_FORM, FPDF_PAGEOBJ_TEXT}));
  float l = 0, b = 0, r = 0, t = 0;
  ASSERT_TRUE(FPDFPageObj_GetBounds(FPDFPage_GetObject(p.page(), 2), &l, &b, &r, &t));
  EXPECT_EQ(std::vector<float>({l, b, r, t}), std::vector<float>({50, 50, 60, 60}));
  // The form's box is what it draws (its stroke grows it by half a unit).
  ASSERT_TRUE(FPDFPageObj_GetBounds(FPDFPage_GetObject(p.page(), 4), &l, &b, &r, &t));
  EXPECT_EQ(std::vector<float>({l, b, r, t}), std::vector<float>({-0.5f, -0.5f, 10, 10}));
}

std::vector<Korvane::KvPathElement> elements_of(const std::string& content) {
  OnePage p(content);
  std::vector<Korvane::KvDrawingItem> items = Korvane::GetDrawingsFromPdfium(p.page());
  return items.empty() ? std::vector<Korvane::KvPathElement>{} : items[0].elements;
}

TEST(Drawings, PathElementsFromSegments) {
  struct Case {
    const char* content;
    std::vector<std::vector<float>> expected;  // type, then six points; y is 100 - y
  };
  const Case cases[] = {
      {"0 g 10 20 m 30 40 l f", {{0, 10, 80, 0, 0, 0, 0}, {1, 30, 60, 0, 0, 0, 0}}},
      // Three curve points make one curve; the close comes after its own element.
      {"0 g 10 20 m 30 40 50 60 70 80 c h f",
       {{0, 10, 80, 0, 0, 0, 0}, {3, 30, 60, 50, 40, 70, 20}, {4, 0, 0, 0, 0, 0, 0}}},
      {"0 g 10 20 5 10 re f",
       {{0, 10, 80, 0, 0, 0, 0}, {1, 15, 80, 0, 0, 0, 0}, {1, 15, 70, 0, 0, 0, 0},
        {1, 10, 70, 0, 0, 0, 0}, {4, 0, 0, 0, 0, 0, 0}}},
      // Points stay in the path's own space: the matrix is kept beside them.
      {"2 0 0 2 5 5 cm 0 g 10 20 m 30 40 l f",
       {{0, 10, 80, 0, 0, 0, 0}, {1, 30, 60, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<float>> got;
    for (const Korvane::KvPathElement& e : elements_of(c.content)) {
      got.push_back({static_cast<float>(e.type), e.pts[0], e.pts[1], e.pts[2], e.pts[3], e.pts[4],
                     e.pts[5]});
    }
    EXPECT_EQ(got, c.expected) << c.content;
  }
}

TEST(Drawings, StrokeStyleAndMatrix) {
  OnePage plain("0 0 1 RG 10 10 m 50 10 l S");
  std::vector<Korvane::KvDrawingItem> items = Korvane::GetDrawingsFromPdfium(plain.page());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].type, "stroke");
  EXPECT_TRUE(items[0].dashes.empty());
  EXPECT_EQ(items[0].dash_phase, 0.0f);
  EXPECT_EQ(items[0].miter_limit, 10.0f);
  EXPECT_EQ(items[0].stroke_width, 1.0f);
  EXPECT_EQ(items[0].stroke_components, (std::vector<float>{0, 0, 1}));
  EXPECT_TRUE(items[0].fill_components.empty());

  OnePage styled("2 0 0 3 4 5 cm 1 0 0 rg 2.5 w 1 J 2 j [3 1] 2 d 10 10 m 50 10 l B");
  items = Korvane::GetDrawingsFromPdfium(styled.page());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].type, "fill");
  EXPECT_EQ(items[0].stroke_width, 1.0f);
  EXPECT_EQ(std::vector<float>(items[1].matrix, items[1].matrix + 6),
            (std::vector<float>{2, 0, 0, 3, 4, 5}));
  EXPECT_EQ(items[1].stroke_width, 2.5f);
  EXPECT_EQ(std::vector<int>(items[1].line_caps, items[1].line_caps + 3),
            (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(items[1].line_join, 2);
  EXPECT_EQ(items[1].dashes, (std::vector<float>{3, 1}));
  EXPECT_EQ(items[1].dash_phase, 2.0f);
}

// Bounds are on the page as shown, by the geometry the page is measured by, whoever read it.
TEST(Drawings, BoundsThroughTheDisplayMatrix) {
  struct Case {
    KorExtract::PageGeometry geometry;
    float expected[4];
  };
  const KorExtract::Rect media{0, 0, 200, 100};
  const Case cases[] = {
      {{media, media, 0}, {10, 40, 40, 80}},
      {{media, media, 90}, {20, 10, 60, 40}},
      {{media, media, 180}, {160, 20, 190, 60}},
      {{media, {5, 10, 195, 95}, 0}, {5, 35, 35, 75}},
      {{{-10, -20, 200, 100}, {-10, -20, 200, 100}, 270}, {40, 160, 80, 190}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometry.rotate);
    OnePage p("0 g 10 20 30 40 re f");
    KvFpdfPage_SetGeometry(p.page(), c.geometry);
    std::vector<Korvane::KvDrawingItem> items = Korvane::GetDrawingsFromPdfium(p.page());
    ASSERT_EQ(items.size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(items[0].bounds[i], c.expected[i], 1e-3) << i;
  }
}

TEST(Drawings, NullPageAndColourScale) {
  EXPECT_TRUE(Korvane::GetDrawingsFromPdfium(nullptr).empty());
  const Korvane::DrawingColor color = Korvane::make_drawing_color(128, 0, 255, 51);
  EXPECT_EQ(color.components, (std::vector<float>{128.0f / 255.0f, 0.0f, 1.0f}));
  EXPECT_EQ(color.alpha, 0.2f);
}

// Objects taken from the middle of the content cannot be written back: the content stays.
TEST(PageObjects, PartialRemovalIsRefused) {
  OnePage p("0 g 1 1 5 5 re f 1 g 10 10 5 5 re f");
  FPDF_PAGEOBJECT first = FPDFPage_GetObject(p.page(), 0);
  ASSERT_TRUE(FPDFPage_RemoveObject(p.page(), first));
  EXPECT_FALSE(FPDFPage_RemoveObject(p.page(), first));
  EXPECT_FALSE(FPDFPage_GenerateContent(p.page()));
  FPDFPageObj_Destroy(first);
  EXPECT_EQ(FPDFPage_CountObjects(p.page()), 1);
}

// The document saved whole, then closed; empty when the save failed.
Bytes saved_and_closed(FPDF_DOCUMENT doc) {
  korvane_test::SaveSink sink;
  if (!FPDF_SaveAsCopy(doc, &sink.header, 0)) sink.bytes.clear();
  FPDF_CloseDocument(doc);
  return sink.bytes;
}

// Removing every object takes the whole content, also what MuPDF cannot read: it lists only
// what comes before an image it cannot load or data that does not decode, and the page drew
// the rest after those alone were removed.
TEST(PageObjects, RemovingEveryObjectTakesWhatMuPDFCannotRead) {
  FPDF_InitLibrary();
  const std::string text = "BT /F1 12 Tf 10 50 Td (secret) Tj ET";
  // Flate data that breaks off inside a block, then bytes that are no Flate data.
  Bytes broken = korvane_test::flate_encode(korvane_test::to_bytes("q Q "));
  broken.resize(broken.size() - 6);
  const Bytes garbage = korvane_test::to_bytes(std::string("\0garbage", 8));
  broken.insert(broken.end(), garbage.begin(), garbage.end());
  struct Case {
    const char* name;
    std::string contents;
    bool broken_first;  // object 4 holds Flate data that breaks off
  };
  const Case cases[] = {
      {"an image 70,000 pixels wide first", "4 0 R", false},
      {"a first stream whose data does not decode", "[4 0 R 8 0 R]", true},
      {"content MuPDF reads whole", "8 0 R", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvane_test::PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                        c.contents + " /Resources << /XObject << /Im 5 0 R >> "
                        "/Font << /F1 7 0 R >> >> >>");
    if (c.broken_first) {
      b.add_stream(4, "/Filter /FlateDecode", broken);
    } else {
      b.add_stream(4, "", korvane_test::to_bytes("q 100 0 0 10 0 0 cm /Im Do Q " + text));
    }
    b.add_stream(5, "/Type /XObject /Subtype /Image /Width 70000 /Height 1 "
                    "/ColorSpace /DeviceGray /BitsPerComponent 8",
                 korvane_test::to_bytes("abcd"));
    b.add_object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.add_stream(8, "", korvane_test::to_bytes(text));
    b.set_root(1);
    b.write_xref_table();
    const auto core = KorExtract::KorPdfDocument::open_in_place(b.bytes().data(), b.size());
    ASSERT_FALSE(core->get_page_content(0).empty());
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(b.bytes().data(), b.size(), nullptr);
    FPDF_PAGE page = FPDF_LoadPage(doc, 0);
    ASSERT_NE(page, nullptr);
    KvFpdfPage_RemoveAllObjects(page);
    EXPECT_EQ(FPDFPage_CountObjects(page), 0);
    ASSERT_TRUE(FPDFPage_GenerateContent(page));
    FPDF_ClosePage(page);
    const korvane_test::Bytes bytes = saved_and_closed(doc);
    const auto saved = KorExtract::KorPdfDocument::open_in_place(bytes.data(), bytes.size());
    ASSERT_EQ(saved->count_pages(), 1u);
    const std::vector<uint8_t> content = saved->get_page_content(0);
    EXPECT_TRUE(std::all_of(content.begin(), content.end(), [](uint8_t c) {
      return std::isspace(c) != 0;
    })) << korvane_test::to_string(content);
  }
}

// Annotations come off the page they are taken from, and only that one: two pages name one
// /Annots array.
TEST(PageObjects, AnnotationsComeOffTheirPageAlone) {
  FPDF_InitLibrary();
  korvane_test::PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  for (const int num : {3, 4}) {
    b.add_object(num, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots 5 0 R >>");
  }
  b.add_object(5, "[6 0 R]");
  b.add_object(6, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >>");
  b.set_root(1);
  b.write_xref_table();
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(b.bytes().data(), b.size(), nullptr);
  FPDF_PAGE page = FPDF_LoadPage(doc, 0);
  ASSERT_TRUE(KvFpdfPage_RemoveAllAnnotations(page));
  FPDF_ClosePage(page);
  const korvane_test::Bytes bytes = saved_and_closed(doc);
  const auto saved = KorExtract::KorPdfDocument::open_in_place(bytes.data(), bytes.size());
  ASSERT_EQ(saved->count_pages(), 2u);
  EXPECT_EQ(saved->read_obj(saved->page_ids[0]).dict.find("/Annots"), std::string::npos);
  EXPECT_NE(saved->read_obj(saved->page_ids[1]).dict.find("/Annots"), std::string::npos);
}

// A new image placed by a matrix that is not finite is never written: no "nan" or "inf" in the
// content, the page's content unchanged.
TEST(PageObjects, ImageWithNonFiniteMatrixIsRefused) {
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e39}) {
    SCOPED_TRACE(bad);
    OnePage p("0 g 1 1 5 5 re f");
    FPDF_PAGEOBJECT image = FPDFPageObj_NewImageObj(p.document());
    FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(1, 1, FPDFBitmap_BGRA, nullptr, 0);
    FPDF_PAGE pages[1] = {p.page()};
    ASSERT_TRUE(FPDFImageObj_SetBitmap(pages, 1, image, bitmap));
    FPDFBitmap_Destroy(bitmap);
    FPDFPageObj_Transform(image, 10, 0, 0, 10, bad, 0);
    FPDFPage_InsertObject(p.page(), image);
    EXPECT_FALSE(FPDFPage_GenerateContent(p.page()));
  }
}

// A collection stopped by one of the layer's bounds is said to be cut, and the drawings of
// such a page are refused rather than handed out short.
TEST(Drawings, CollectionCutByABoundRaises) {
  std::string content;
  content.reserve((KvFpdf::kMaxPageObjects + 1) * 13);
  for (size_t i = 0; i <= KvFpdf::kMaxPageObjects; ++i) content += "0 0 1 1 re f\n";
  OnePage page(content);
  EXPECT_EQ(FPDFPage_CountObjects(page.page()), static_cast<int>(KvFpdf::kMaxPageObjects));
  EXPECT_EQ(KvFpdfPage_ObjectsCut(page.page()), KV_OBJECTS_CUT_OBJECTS);
  try {
    Korvane::GetDrawingsFromPdfium(page.page());
    ADD_FAILURE() << "a cut list was handed out";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(std::to_string(KvFpdf::kMaxPageObjects)),
              std::string::npos)
        << e.what();
  }

  OnePage whole("0 g 0 0 10 10 re f");
  EXPECT_EQ(KvFpdfPage_ObjectsCut(whole.page()), KV_OBJECTS_WHOLE);
  EXPECT_EQ(Korvane::GetDrawingsFromPdfium(whole.page()).size(), 1u);
}

}  // namespace
