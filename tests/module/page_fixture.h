// Small extracted pages for the page-output tests, built as the extractor would leave them:
// characters on a baseline, line and block boxes from the quads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extract/extracted_page.h"

namespace korvane_test {

struct CharStyle {
  std::string font = "Helvetica";
  float size = 12;
  uint32_t color = 0;
  bool bold = false;
  bool italic = false;
  bool serif = false;
  bool mono = false;
  bool synthetic = false;
  float ascender = 0.8f;
  float descender = -0.2f;
};

// One upright character of the given width with its origin at (x, baseline).
KorExtract::KorChar make_char(int32_t cp, float x, float baseline, const CharStyle& style = {},
                              float width = 6);

// A horizontal line of code points set side by side from x; its box from the quads.
KorExtract::KorLine make_line(const std::u32string& text, float x, float baseline,
                              const CharStyle& style = {});

// Recomputes a line's box from its quads, as the extractor's finishing does.
void finish_line(KorExtract::KorLine& line);

// A block of the given lines with its box the union of theirs.
KorExtract::KorBlock make_block(std::vector<KorExtract::KorLine> lines);

// A page on a US Letter media box (unless changed) holding the given blocks.
ExtractedPage make_page(std::vector<KorExtract::KorBlock> blocks,
                        KorExtract::Rect media = {0, 0, 612, 792}, int rotate = 0);

}  // namespace korvane_test
