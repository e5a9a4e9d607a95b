// The bounds of one render: small hostile pages that kept MuPDF drawing for minutes are
// refused at once, naming the bound; pages near them are drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "pdfium/fpdf.h"
#include "support/hostile_render_pdfs.h"
#include "support/pdf_builder.h"

namespace {

using korvane_test::Bytes;

std::string repeated(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// One 612 x 792 page whose content is compressed; object 5 is a tiling pattern /P of square
// cells `step` units a side, each a quarter filled.
Bytes page(const std::string& content, float step = 1) {
  korvane_test::PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                  "/Resources << /Pattern << /P 5 0 R >> >> >>");
  b.add_stream(4, "/Filter /FlateDecode",
               korvane_test::flate_encode(korvane_test::to_bytes(content)));
  const std::string s = std::to_string(step), half = std::to_string(step / 2);
  b.add_stream(5, "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + s +
                      " " + s + "] /XStep " + s + " /YStep " + s + " /Resources << >>",
               korvane_test::to_bytes("0 0 1 rg 0 0 " + half + " " + half + " re f"));
  b.set_root(1);
  b.write_xref_table();
  return b.bytes();
}

// The text of the page's failure when drawn at scale; empty when it was drawn.
std::string draw_failure(const Bytes& pdf, float scale) {
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(pdf.data(), pdf.size(), nullptr);
  if (doc == nullptr) return "not opened";
  FPDF_PAGE page = FPDF_LoadPage(doc, 0);
  const int w = static_cast<int>(612 * scale), h = static_cast<int>(792 * scale);
  FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRA, nullptr, 0);
  FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, FPDF_ANNOT);
  const std::string failure =
      FPDF_GetLastError() == FPDF_ERR_SUCCESS ? "" : KvFpdf_GetLastErrorText();
  FPDFBitmap_Destroy(bitmap);
  FPDF_ClosePage(page);
  FPDF_CloseDocument(doc);
  return failure;
}

TEST(RenderBounds, HostilePagesAreRefusedNamingTheBound) {
  FPDF_InitLibrary();
  struct Case {
    const char* name;
    Bytes pdf;
    float scale;
    std::string bound;  // a part of the failure's text; empty when the page is drawn
  };
  const std::string long_edges = "10 10 m " + repeated("600 780 l 12 10 l ", 50000) + "f";
  const Case cases[] = {
      // 1.2e9 cells: a minute of MuPDF's tiling.
      {"pattern of 0.02-unit cells", page("/Pattern cs /P scn 0 0 612 792 re f", 0.02f), 1,
       "patterns tile more than 16777216 cells"},
      {"pattern of 1-unit cells", page("/Pattern cs /P scn 0 0 612 792 re f", 1), 1, ""},
      // 100,000 page-long edges: 12 s of scan conversion.
      {"page-long segments", page(long_edges), 1, "more work than the bound"},
      {"a few page-long segments", page("10 10 m " + repeated("600 780 l 12 10 l ", 100) + "f"),
       1, ""},
      {"4.8 million short segments", page(repeated("0 0 1 1 re ", 1200000) + "f"), 1,
       "paths hold more than 4194304 segments"},
      // Each fill costs its pixels: 1,000 of the whole page at scale 4 took 5 s.
      {"page fills at scale 4", page(repeated("0 0 612 792 re f ", 1000)), 4,
       "more work than the bound"},
      {"page fills at scale 1", page(repeated("0 0 612 792 re f ", 1000)), 1, ""},
      // Dashes a fifth of a pixel long are stroked whole, not one by one.
      {"dashes too short to see", page("[0.1 0.1] 0 d " + repeated("10 10 m 600 780 l S ", 100)),
       1, ""},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::string failure = draw_failure(c.pdf, c.scale);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (c.bound.empty()) {
      EXPECT_EQ(failure, "") << c.name;
    } else {
      EXPECT_NE(failure.find(c.bound), std::string::npos) << c.name << ": " << failure;
      EXPECT_NE(failure.find("the bound of one render"), std::string::npos) << c.name;
    }
    // Minutes before the bounds; seconds on a busy machine now.
    EXPECT_LT(seconds, 30) << c.name;
  }
}


// Pages of a few KB each: what MuPDF paints (every paste of a tiling cell, every triangle of a
// mesh, every pixel of a large glyph) is charged, and only within the clip that holds it.
TEST(RenderBounds, WorkIsChargedByWhatIsPainted) {
  FPDF_InitLibrary();
  // `count` times `op`, each clipped to a 5 x 5 square somewhere on the page; object 5 is
  // resource (a stream when it has data).
  auto clipped = [](const std::string& op, int count, const std::string& resources,
                    const std::string& resource, const std::string& data = "") {
    std::string content;
    for (int i = 0; i < count; ++i) {
      content += "q " + std::to_string(i * 37 % 600) + " " + std::to_string(i * 53 % 780) +
                 " 5 5 re W n " + op + " Q ";
    }
    korvane_test::PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                    "/Resources << " + resources + " >> >>");
    b.add_stream(4, "", korvane_test::to_bytes(content));
    if (data.empty()) {
      b.add_object(5, resource);
    } else {
      b.add_stream(5, resource, korvane_test::to_bytes(data));
    }
    b.set_root(1);
    b.write_xref_table();
    return b.bytes();
  };
  const std::string axial =
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
  const std::string group_form =
      "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency >>";
  struct Case {
    const char* name;
    Bytes pdf;
    std::vector<float> scales;
    bool refused;
  };
  const Case cases[] = {
      // Each paste paints the whole 100 x 100 cell: 805,000 of them took 5 s.
      {"tiling cell far larger than its step", korvane_test::hostile_tiling_cell(100, 1), {1, 2},
       true},
      {"tiling cell as large as its step", korvane_test::hostile_tiling_cell(10, 10), {1, 2},
       false},
      {"tiling cells overlapping by half", korvane_test::hostile_tiling_cell(20, 10), {1, 2},
       false},
      // 4^11 draws of the innermost cell, one by one.
      {"nested patterns", korvane_test::hostile_nested_patterns(11), {1, 2}, true},
      {"a few nested patterns", korvane_test::hostile_nested_patterns(4), {1, 2}, false},
      // Each patch over the whole page took 2 ms: 3,000 of them, 6 s.
      {"mesh of many patches", korvane_test::hostile_mesh_patches(3000), {1, 2}, true},
      {"mesh of a few patches", korvane_test::hostile_mesh_patches(10), {1, 2}, false},
      // Each glyph larger than the page filled as an outline: 3,000 of them, 4 s.
      {"many glyphs of 900 units", korvane_test::hostile_large_glyphs(3000, 900), {1, 2}, true},
      {"a few glyphs of 900 units", korvane_test::hostile_large_glyphs(10, 900), {1, 2}, false},
      // Painted within their clips, each costs 400 pixels at scale 4, not the whole bitmap.
      {"axial shadings clipped to 5 x 5", clipped("/S sh", 150, "/Shading << /S 5 0 R >>", axial),
       {4}, false},
      {"groups clipped to 5 x 5",
       clipped("/G Do", 300, "/XObject << /G 5 0 R >>", group_form, "0 0 1 rg 0 0 612 792 re f"),
       {4}, false},
      {"page-size clips within clips of 5 x 5", clipped("0 0 612 792 re W n", 600, "", "null"),
       {4}, false},
  };
  for (const Case& c : cases) {
    for (float scale : c.scales) {
      const std::string failure = draw_failure(c.pdf, scale);
      const std::string where = std::string(c.name) + " at scale " + std::to_string(scale);
      if (c.refused) {
        EXPECT_NE(failure.find("the bound of one render"), std::string::npos)
            << where << ": " << failure;
      } else {
        EXPECT_EQ(failure, "") << where;
      }
    }
  }
}

}  // namespace
