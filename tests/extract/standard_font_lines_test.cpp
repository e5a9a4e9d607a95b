// Lines set in the standard fonts without /Widths and without a program of their own: each
// ends where the font's own advance widths put it, whatever the working directory holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "extract/extract_page.h"
#include "extract/text_extractor.h"
#include "pdf/document.h"
#include "support/pdf_builder.h"
#include "support/scratch_dir.h"

namespace {

using KorExtract::KorPdfDocument;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;

struct FontLine {
  const char* base_font;
  const char* subtype;
  const char* text;
  float right_edge;  // of the line's last character, 12 pt from x = 72
};

constexpr const char* kLatin = "Hamburgefonstiv 0123 WAY";
constexpr const char* kSymbols = "abgdpqWXYZ 345";

// The right edges are the sums of the fonts' advance widths (their AFM metrics), where
// pdftotext and PyMuPDF end these lines too.
const std::vector<FontLine> kLines = {
    {"Helvetica", "Type1", kLatin, 223.392f},
    {"Helvetica-Bold", "Type1", kLatin, 232.032f},
    {"Helvetica-Oblique", "Type1", kLatin, 223.392f},
    {"Helvetica-BoldOblique", "Type1", kLatin, 232.032f},
    {"Times-Roman", "Type1", kLatin, 214.644f},
    {"Times-Bold", "Type1", kLatin, 221.328f},
    {"Times-Italic", "Type1", kLatin, 209.328f},
    {"Times-BoldItalic", "Type1", kLatin, 214.680f},
    {"Courier", "Type1", kLatin, 244.8f},
    {"Courier-Bold", "Type1", kLatin, 244.8f},
    {"Courier-Oblique", "Type1", kLatin, 244.8f},
    {"Courier-BoldOblique", "Type1", kLatin, 244.8f},
    {"Symbol", "Type1", kSymbols, 164.688f},
    {"ZapfDingbats", "Type1", kSymbols, 195.696f},
    {"Arial", "TrueType", kLatin, 223.392f},
    {"Arial,Bold", "TrueType", kLatin, 232.032f},
    {"Arial,Italic", "TrueType", kLatin, 223.392f},
    {"Arial,BoldItalic", "TrueType", kLatin, 232.032f},
    {"TimesNewRoman", "TrueType", kLatin, 214.644f},
    {"TimesNewRoman,Bold", "TrueType", kLatin, 221.328f},
    {"TimesNewRoman,Italic", "TrueType", kLatin, 209.328f},
    {"TimesNewRoman,BoldItalic", "TrueType", kLatin, 214.680f},
    {"CourierNew", "TrueType", kLatin, 244.8f},
    {"CourierNew,Bold", "TrueType", kLatin, 244.8f},
    {"CourierNew,Italic", "TrueType", kLatin, 244.8f},
    {"CourierNew,BoldItalic", "TrueType", kLatin, 244.8f},
};

constexpr float kTopBaseline = 760;
constexpr float kLineStep = 26;

// One page, font /F<i> for line i, each line 26 pt below the one before.
std::shared_ptr<KorPdfDocument> lines_doc() {
  PdfBuilder b;
  std::string fonts, content = "BT\n";
  for (size_t i = 0; i < kLines.size(); ++i) {
    const std::string name = "F" + std::to_string(i);
    const int num = 5 + static_cast<int>(i);
    fonts += "/" + name + " " + std::to_string(num) + " 0 R ";
    b.add_object(num, std::string("<< /Type /Font /Subtype /") + kLines[i].subtype +
                          " /BaseFont /" + kLines[i].base_font + " >>");
    content += "/" + name + " 12 Tf 1 0 0 1 72 " +
               std::to_string(kTopBaseline - kLineStep * static_cast<float>(i)) + " Tm (" +
               kLines[i].text + ") Tj\n";
  }
  content += "ET\n";
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " +
                      fonts + ">> >> /Contents 4 0 R >>");
  b.add_stream(4, "", to_bytes(content));
  b.set_root(1);
  b.write_xref_table();
  return KorPdfDocument::open_from_memory(b.bytes());
}

// Runs in an empty working directory: not in parallel with other tests.
TEST(StandardFontLinesSerial, EndWhereTheFontsOwnWidthsPutThem) {
  korvane_test::ScratchDir empty("no-resources");
  ASSERT_FALSE(empty.path().empty());
  korvane_test::WorkingDirectory cwd(empty.path());

  std::shared_ptr<KorPdfDocument> doc = lines_doc();
  const ExtractedPage page = extract_page(doc, 0);
  // Line index by baseline -> right edge of its rightmost character.
  std::map<int, float> right_edges;
  for (const auto& block : page.page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& ch : line.chars) {
        const int index = static_cast<int>((kTopBaseline - ch.origin[1]) / kLineStep + 0.5f);
        const float right = std::max(ch.quad[2], ch.quad[6]);
        auto [it, added] = right_edges.emplace(index, right);
        if (!added) it->second = std::max(it->second, right);
      }
    }
  }
  for (size_t i = 0; i < kLines.size(); ++i) {
    const auto it = right_edges.find(static_cast<int>(i));
    ASSERT_NE(it, right_edges.end()) << kLines[i].base_font;
    EXPECT_NEAR(it->second, kLines[i].right_edge, 0.1f) << kLines[i].base_font;
  }
}

}  // namespace
