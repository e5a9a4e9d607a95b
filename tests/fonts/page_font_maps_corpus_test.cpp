// Every page of every real and bench file yields its widths, vertical metrics and form maps, and they
// keep the promises their readers rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "fonts/font_dict.h"
#include "fonts/form_xobject.h"
#include "fonts/type3_fonts.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "support/corpus.h"

namespace KorExtract {
namespace {

struct Tally {
  size_t pages = 0, fonts = 0, forms = 0, named = 0;
};

void check_forms(const PageFormXObjectMap& forms, int depth, const std::string& where,
                 Tally& tally) {
  for (const auto& [name, form] : forms) {
    ++tally.forms;
    EXPECT_GT(form.obj_id, 0) << where << " form " << name;
    ASSERT_TRUE(form.content && !form.content->empty()) << where << " form " << name;
    ASSERT_TRUE(form.nested) << where << " form " << name;
    EXPECT_EQ(form.font_widths->size(), form.font_unicode->size()) << where << " form " << name;
    EXPECT_EQ(form.font_vmetrics->size(), form.font_unicode->size()) << where << " form " << name;
    ASSERT_LT(depth, 32) << where;
    check_forms(*form.nested, depth + 1, where + "/" + name, tally);
  }
}

void check_page(KorPdfDocument& doc, int page, const std::string& where, Tally& tally) {
  const auto names = doc.get_page_font_name_to_id(page);
  const PageFontWidthMaps widths = doc.get_page_font_width_map(page);
  const PageFontVerticalMetricsMap vmetrics = doc.get_page_font_vertical_metrics_map(page);
  const auto forms = doc.get_page_form_xobject_map(page);
  ++tally.pages;
  ASSERT_EQ(widths.size(), names.size()) << where;
  ASSERT_EQ(vmetrics.size(), names.size()) << where;
  for (const auto& [name, id] : names) {
    ++tally.fonts;
    const std::string at = where + " " + name;
    ASSERT_TRUE(widths.at(name)) << at;
    const FontWidthMap& w = *widths.at(name);
    const std::string dict = doc.read_obj(id).dict;
    const bool type3 = is_type3_font_subtype(find_name_after_key(dict, "/Subtype"));
    // A font that gives its widths gives the default too, 0 included; one measured in its
    // program has a default only when its /MissingWidth is above 0.
    const bool given_widths =
        is_type0_font(dict) || find_dict_key(dict, "/Widths") != std::string::npos;
    for (const auto& [code, em] : w) {
      EXPECT_GE(code, type3 || is_type0_font(dict) ? -1 : -2) << at;
      if (code == -1 && !type3 && !given_widths) EXPECT_GT(em, 0) << at;
      EXPECT_TRUE(std::isfinite(em)) << at << " code " << code;
      if (code == -2) EXPECT_EQ(em, 1.0f) << at;
    }
    if (given_widths) EXPECT_EQ(w.count(-1), 1u) << at;
    if (!type3 && !is_type0_font(dict)) {
      const int first = std::max(find_long_after_key(dict, "/FirstChar"), 0);
      if (first <= 255) EXPECT_EQ(w.count(first), 1u) << at;
    }
    const KorFontVerticalMetrics& vm = vmetrics.at(name);
    EXPECT_GT(vm.ascent, 0.01f) << at;
    EXPECT_LE(vm.ascent, 3.0f) << at;
    EXPECT_LT(vm.descent, -0.01f) << at;
    EXPECT_GE(vm.descent, -3.0f) << at;
    if (!vm.font_name.empty()) ++tally.named;
  }
  ASSERT_TRUE(forms) << where;
  check_forms(*forms, 0, where, tally);
}

TEST(PageFontMapsCorpus, EveryPageOfEveryFile) {
  ASSERT_FALSE(korvane_test::corpus_dir().empty()) << "no corpus (set KORVANE_CORPUS_DIR)";
  Tally tally;
  size_t files = 0;
  const std::vector<std::string> unopened = korvane_test::for_each_corpus_page(
      [&](KorPdfDocument& doc, int page, const std::string& where) {
        check_page(doc, page, where, tally);
      },
      &files);
  EXPECT_EQ(unopened, std::vector<std::string>{});
  std::cout << "[ corpus   ] " << files << " files, " << tally.pages << " pages, " << tally.fonts
            << " font resources (" << tally.named << " named), " << tally.forms << " forms\n";
  EXPECT_GT(files, 70u);
  EXPECT_GT(tally.forms, 0u);
}

// Fonts of real files whose widths were checked against their embedded programs (advances
// read from the hmtx or CFF charstrings with fontTools, through the CID-to-glyph table where
// there is one); ascent, descent and flags are the descriptors'.
TEST(PageFontMapsCorpus, PinnedFonts) {
  struct Width {
    int code;
    float em;
  };
  struct Case {
    const char* file;
    const char* name;
    const char* font_name;
    int32_t flags;
    bool bold, italic, serif, mono;
    float ascent, descent;
    std::vector<Width> widths;
  };
  const Case cases[] = {
      // TrueType subset, /Widths equal to the program's advances (space 463, a 981 of 2048).
      {"pdfminer-contrib_issue-449-horizontal.pdf", "F1", "Calibri", 32, false, false, false,
       false, 0.75f, -0.25f, {{32, 0.226f}, {97, 0.479f}}},
      // CFF subset: /Widths equal to the charstring widths; 'B' and '!' are not in the subset
      // and keep their zero entries, as the renderer places them.
      {"pdfminer-contrib_issue-00352-asw-oct96-p41.pdf", "T1_1", "MyriadPro-Bold", 32, true,
       false, true, false, 0.989f, -0.25f,
       {{32, 0.202f}, {49, 0.555f}, {65, 0.656f}, {97, 0.528f}, {66, 0}, {33, 0}}},
      // Type0 with a CID-to-glyph stream: /W equal to the advances of the mapped glyphs.
      {"pdfminer-contrib_issue-00352-hash-twos-complement.pdf", "F4",
       "DejaVuSansCondensed-Bold", 262148, true, false, false, false, 0.928f, -0.236f,
       {{-1, 0.54f}, {32, 0.313f}, {36, 0.626f}, {63, 0.522f}, {65, 0.696f}, {97, 0.607f}}},
      // Type0 without /W: every CID takes /DW, whatever the program's advances.
      {"pdfminer-contrib_issue-598-cmap-other-fonts.pdf", "C2_6", "LucidaSansUnicode", 32,
       false, false, false, false, 0.783f, -0.205f, {{-1, 0.75f}}},
      {"pdfminer-contrib_issue-598-cmap-other-fonts.pdf", "C2_1", "Arial-BoldItalicMT", 262240,
       true, true, false, false, 0.728f, -0.21f, {}},
  };
  const std::string dir = korvane_test::corpus_dir() + "/real/";
  for (const Case& c : cases) {
    auto doc = KorPdfDocument::open(dir + c.file);
    ASSERT_TRUE(doc) << c.file;
    const PageFontWidthMaps widths = doc->get_page_font_width_map(0);
    const PageFontVerticalMetricsMap vmetrics = doc->get_page_font_vertical_metrics_map(0);
    ASSERT_EQ(widths.count(c.name), 1u) << c.file << " " << c.name;
    const KorFontVerticalMetrics& vm = vmetrics.at(c.name);
    const std::string at = std::string(c.file) + " " + c.name;
    EXPECT_EQ(vm.font_name, c.font_name) << at;
    EXPECT_EQ(vm.flags, c.flags) << at;
    EXPECT_EQ(vm.is_bold, c.bold) << at;
    EXPECT_EQ(vm.is_italic, c.italic) << at;
    EXPECT_EQ(vm.is_serif, c.serif) << at;
    EXPECT_EQ(vm.is_monospace, c.mono) << at;
    EXPECT_FLOAT_EQ(vm.ascent, c.ascent) << at;
    EXPECT_FLOAT_EQ(vm.descent, c.descent) << at;
    for (const Width& w : c.widths) {
      const auto it = widths.at(c.name)->find(w.code);
      ASSERT_NE(it, widths.at(c.name)->end()) << at << " code " << w.code;
      EXPECT_FLOAT_EQ(it->second, w.em) << at << " code " << w.code;
    }
  }
  auto lucida = KorPdfDocument::open(dir + "pdfminer-contrib_issue-598-cmap-other-fonts.pdf");
  EXPECT_EQ(lucida->get_page_font_width_map(0).at("C2_6")->count(1), 0u);
}

}  // namespace
}  // namespace KorExtract
