// Pages made by the text extractor itself, through the page outputs: what the extractor
// leaves (inserted spaces, joined hyphens, finished boxes) must come out as the formats say.
#include <gtest/gtest.h>

#include <string>

#include "extract/text_extractor.h"
#include "module/page_json.h"
#include "module/page_text.h"

namespace {

// Shows text at size 10 from x on a baseline, each glyph half an em wide; a space in text
// leaves a gap of that width without a glyph.
void show(KorExtract::KorTextExtractor& ex, const std::string& text, float x, float baseline) {
  for (char ch : text) {
    if (ch != ' ') {
      const float matrix[6] = {10, 0, 0, 10, x, baseline};
      ex.add_char(static_cast<unsigned char>(ch), 0.5f, matrix, "Helvetica", 10, 0, false,
                  false, false, false, 0, 0.75f, -0.25f, 0, true);
    }
    x += 5;
  }
}

ExtractedPage extracted(void (*content)(KorExtract::KorTextExtractor&)) {
  KorExtract::KorTextExtractor ex;
  ex.begin_page(612, 792);
  ex.hint_new_text_obj();
  content(ex);
  ExtractedPage page;
  page.page = ex.finish_page();
  page.geometry.media_box = page.geometry.crop_box = {0, 0, 612, 792};
  return page;
}

TEST(ExtractedPageOutputs, InsertedSpaceIsASpanOfItsOwn) {
  const ExtractedPage page =
      extracted([](KorExtract::KorTextExtractor& ex) { show(ex, "Hello World", 72, 700); });
  const std::string json = KorExtract::page_json_text(page, 0, false, false);
  std::string texts;
  for (size_t p = json.find("\"text\":"); p != std::string::npos;
       p = json.find("\"text\":", p + 1)) {
    texts += json.substr(p + 7, json.find('}', p) - p - 7) + "|";
  }
  EXPECT_EQ(texts, R"("Hello"|" "|"World"|)");
  EXPECT_EQ(KorExtract::extracted_page_plain_text(page, false), "Hello World\n");
}

TEST(ExtractedPageOutputs, HyphenatedLinesJoinInPlainText) {
  const ExtractedPage page = extracted([](KorExtract::KorTextExtractor& ex) {
    show(ex, "exam-", 72, 700);
    show(ex, "ple", 72, 688);
  });
  ASSERT_EQ(page.page.blocks.size(), 1u);
  EXPECT_EQ(KorExtract::extracted_page_plain_text(page, false), "example\n");
}

}  // namespace
