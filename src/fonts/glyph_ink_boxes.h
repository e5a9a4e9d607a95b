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
#include <vector>

#include "fonts/font_limits.h"
#include "fonts/page_geometry.h"
#include "fonts/resource_maps.h"

namespace KorExtract {

class KorPdfDocument;

// One font object's ink boxes, read from its program a block of codes at a time, the first
// time a call asks for a code of the block. The document keeps at most
// kMaxInkBoxBlocksPerDocument blocks over all its fonts; past that a block is read again for
// each call that asks, so what is kept never changes what a call finds. Safe to ask from
// several threads.
class FontInkBoxes {
 public:
  using Block = std::array<Rect, kInkBoxBlockCodes>;

  FontInkBoxes(KorPdfDocument& doc, int font_id) : doc_(&doc), font_id_(font_id) {}

  // The boxes of the codes first..first + kInkBoxBlockCodes - 1 (first a multiple of it).
  std::shared_ptr<const Block> block(uint32_t first) const;

 private:
  Block read_block(uint32_t first) const;

  KorPdfDocument* doc_;
  int font_id_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<uint32_t, std::shared_ptr<const Block>> blocks_;
};

// The ink boxes one call reads (a page's extraction with its forms, a page's redaction): at
// most kMaxInkBoxBlocksPerCall blocks over all fonts, in the order its glyphs ask, whatever
// other calls read before, so that a page gives the same result whatever was read before.
// The blocks it got are held for the call, so a glyph finds its box without a lock. One
// thread's.
class InkBoxReader {
 public:
  // The ink box of the code's glyph in text space per unit of font size (x along the advance,
  // y up from the baseline). False when no program gives the glyph, it draws nothing (a
  // space), or the call's blocks are spent: its box is then its font's.
  bool box(const FontInkBoxes& font, int code, Rect& out);

 private:
  struct Held {
    const FontInkBoxes* font;
    uint32_t first;
    std::shared_ptr<const FontInkBoxes::Block> block;
  };
  std::vector<Held> held_;
  size_t last_ = 0;  // the entry the last glyph used: glyphs of a string share one
};

// The ink boxes of the fonts refs names (resource name to font object number), by name: the
// document's one per font object.
PageFontInkBoxes font_ink_boxes(KorPdfDocument& doc, const std::map<std::string, int>& refs);

// Those of a page's fonts, the fonts its graphics states set included.
PageFontInkBoxes page_font_ink_boxes(KorPdfDocument& doc, int page_index);

}  // namespace KorExtract
