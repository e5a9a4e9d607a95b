/*
 * Values that every page output computes the same way: the display size clamped at zero, the span
 * flag bits, the block type, a span's UTF-8 text and the block order.
 */
#include "module/output_values.h"

#include "module/block_order.h"
#include "extract/utf8_text.h"

namespace KorExtract {

DisplaySize display_size(const PageGeometry& geometry, const DisplayMatrix& m) {
  const Rect r = transform_rect(visible_box(geometry), m);
  const float w = r.x1 - r.x0;
  const float h = r.y1 - r.y0;
  // A negative or NaN extent fails the test and becomes 0.
  return DisplaySize{w > 0 ? w : 0.0f, h > 0 ? h : 0.0f};
}

int32_t span_flags(const OutputSpan& span) {
  // Example: italic and bold give 2 + 16 = 18.
  return (span.is_italic ? 2 : 0) + (span.is_serif ? 4 : 0) + (span.is_monospace ? 8 : 0) +
         (span.is_bold ? 16 : 0);
}

int32_t block_type_value(const KorBlock& block) { return block.type != 0 ? 1 : 0; }

std::string span_text(const OutputSpan& span) {
  std::string text;
  // Two bytes per character is a first guess; longer encodings make the string grow.
  text.reserve(span.chars.size() * 2);
  for (const KorChar* c : span.chars) append_codepoint_utf8(text, c->unicode);
  return text;
}

std::vector<const KorBlock*> blocks_in_reading_order(const KorPage& page, const DisplayMatrix& m,
                                                     bool sort) {
  std::vector<const KorBlock*> blocks = references_to(page.blocks);
  // Only the vector of pointers is reordered; the page's own blocks keep their order.
  if (sort) sort_reading_order(blocks, m);
  return blocks;
}

}  // namespace KorExtract
