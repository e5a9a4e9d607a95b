// Where a font's glyphs put their ink: the box of each glyph's outline (a Type3 glyph's drawn
// box), so that a glyph set beside the page is told from one that reaches onto it by more
// than its font's ascent.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "fonts/font_limits.h"
#include "fonts/page_geometry.h"
#include "fonts/resource_maps.h"

namespace KorExtract {

class KorPdfDocument;

// One font object's ink boxes, read from its program only when a glyph asks, a block of codes
// at a time, and kept for the document's life (at most kMaxInkBoxBlocksPerFont blocks). Safe
// to ask from several threads.
class FontInkBoxes {
 public:
  FontInkBoxes(KorPdfDocument& doc, int font_id) : doc_(&doc), font_id_(font_id) {}

  // The ink box of the code's glyph in text space per unit of font size (x along the advance,
  // y up from the baseline). False when no program gives the glyph, or it draws nothing (a
  // space): its box is then its font's.
  bool box(int code, Rect& out) const;

 private:
  using Block = std::array<Rect, kInkBoxBlockCodes>;
  Block read_block(uint32_t first) const;

  KorPdfDocument* doc_;
  int font_id_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<uint32_t, std::shared_ptr<const Block>> blocks_;
};

// The ink boxes of the fonts refs names (resource name to font object number), by name: the
// document's one per font object.
PageFontInkBoxes font_ink_boxes(KorPdfDocument& doc, const std::map<std::string, int>& refs);

// Those of a page's fonts, the fonts its graphics states set included.
PageFontInkBoxes page_font_ink_boxes(KorPdfDocument& doc, int page_index);

}  // namespace KorExtract
