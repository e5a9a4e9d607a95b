/*
 * Builds small extracted pages by hand. make_char places one character's quad from its style, and
 * make_line sets characters 6 units apart and calls finish_line for the line box. make_block
 * unions the line boxes, and make_page wraps the blocks with media and crop boxes. In these
 * coordinates y grows upward, so a character's top has a larger y than its baseline.
 */
#include "page_fixture.h"

#include <algorithm>
#include <utility>

namespace korvane_test {

using KorExtract::KorBlock;
using KorExtract::KorChar;
using KorExtract::KorLine;
using KorExtract::Rect;

KorChar make_char(int32_t cp, float x, float baseline, const CharStyle& style, float width) {
  KorChar c;
  c.unicode = cp;
  c.origin[0] = x;
  c.origin[1] = baseline;
  // The ascender is positive and the descender negative by default, so at size 12 the top is
  // baseline + 9.6 and the bottom is baseline − 2.4.
  const float top = baseline + style.ascender * style.size;
  const float bottom = baseline + style.descender * style.size;
  // The corners go top-left, top-right, bottom-left, bottom-right as x,y pairs; finish_line reads
  // x at even indices and y at odd ones.
  const float quad[8] = {x, top, x + width, top, x, bottom, x + width, bottom};
  std::copy(quad, quad + 8, c.quad);
  c.size = style.size;
  c.color = style.color;
  c.is_bold = style.bold;
  c.is_italic = style.italic;
  c.is_serif = style.serif;
  c.is_monospace = style.mono;
  c.font = style.font;
  c.ascender = style.ascender;
  c.descender = style.descender;
  c.synthetic = style.synthetic;
  return c;
}

void finish_line(KorLine& line) {
  // An empty line keeps whatever bbox it had. Otherwise the box starts at the first character's
  // first corner, so min and max need no sentinel values.
  if (line.chars.empty()) return;
  Rect box{line.chars[0].quad[0], line.chars[0].quad[1], line.chars[0].quad[0],
           line.chars[0].quad[1]};
  for (const KorChar& c : line.chars) {
    for (int i = 0; i < 8; i += 2) {
      box.x0 = std::min(box.x0, c.quad[i]);
      box.y0 = std::min(box.y0, c.quad[i + 1]);
      box.x1 = std::max(box.x1, c.quad[i]);
      box.y1 = std::max(box.y1, c.quad[i + 1]);
    }
  }
  line.bbox = box;
}

KorLine make_line(const std::u32string& text, float x, float baseline, const CharStyle& style) {
  KorLine line;
  line.dir[0] = 1;
  for (char32_t cp : text) {
    line.chars.push_back(make_char(static_cast<int32_t>(cp), x, baseline, style));
    // The step is fixed at 6 for every character, matching make_char's default width, so "Hi" set
    // from x 72 spans 72 to 84.
    x += 6;
  }
  finish_line(line);
  return line;
}

KorBlock make_block(std::vector<KorLine> lines) {
  KorBlock block;
  block.lines = std::move(lines);
  // With no lines the block keeps its default bbox.
  if (!block.lines.empty()) block.bbox = block.lines[0].bbox;
  for (const KorLine& l : block.lines) {
    block.bbox.x0 = std::min(block.bbox.x0, l.bbox.x0);
    block.bbox.y0 = std::min(block.bbox.y0, l.bbox.y0);
    block.bbox.x1 = std::max(block.bbox.x1, l.bbox.x1);
    block.bbox.y1 = std::max(block.bbox.y1, l.bbox.y1);
  }
  return block;
}

ExtractedPage make_page(std::vector<KorBlock> blocks, Rect media, int rotate) {
  ExtractedPage page;
  // The page box is the media box moved to the origin. The crop box starts equal to the media box,
  // and tests overwrite it where needed.
  page.page.page_box = Rect{0, 0, media.x1 - media.x0, media.y1 - media.y0};
  page.page.blocks = std::move(blocks);
  page.geometry.media_box = media;
  page.geometry.crop_box = media;
  page.geometry.rotate = rotate;
  return page;
}

}  // namespace korvane_test
