// Every page of every real and bench file yields its widths, vertical metrics and form maps, and they
// keep the promises their readers rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>

#include "fonts/font_dict.h"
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
    EXPECT_EQ(form.font_widths.size(), form.font_unicode.size()) << where << " form " << name;
    EXPECT_EQ(form.font_vmetrics.size(), form.font_unicode.size()) << where << " form " << name;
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
    for (const auto& [code, em] : w) {
      EXPECT_GE(code, type3 || is_type0_font(dict) ? -1 : -2) << at;
      if (code == -1 && !type3) EXPECT_GT(em, 0) << at;
      if (code == -2) EXPECT_EQ(em, 1.0f) << at;
    }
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
  for (const char* sub : {"real", "bench"}) {
    for (const std::string& path : korvane_test::corpus_files(sub)) {
      auto doc = KorPdfDocument::open(path);
      ASSERT_TRUE(doc) << path;
      ++files;
      const int pages = static_cast<int>(doc->count_pages());
      for (int page = 0; page < pages; ++page) {
        check_page(*doc, page, path + " page " + std::to_string(page), tally);
      }
    }
  }
  std::cout << "[ corpus   ] " << files << " files, " << tally.pages << " pages, " << tally.fonts
            << " font resources (" << tally.named << " named), " << tally.forms << " forms\n";
  EXPECT_GT(files, 70u);
  EXPECT_GT(tally.forms, 0u);
}

}  // namespace
}  // namespace KorExtract
