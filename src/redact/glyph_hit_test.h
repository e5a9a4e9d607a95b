// Which glyphs of one shown string lie in a redaction zone: the string is split into codes,
// each glyph's box is placed on the page, and the result is a replacement TJ array whose
// adjustments keep every kept glyph where it was painted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fonts/glyph_ink_boxes.h"
#include "fonts/page_geometry.h"
#include "fonts/resource_maps.h"

namespace korvane {

// a b c d e f; (x, y) maps to (a x + c y + e, b x + d y + f).
using RedactMatrix = std::array<float, 6>;
inline constexpr RedactMatrix kRedactIdentity{1, 0, 0, 1, 0, 0};

// One element of a replacement TJ array: kept code bytes, or a number in thousandths of text
// space.
struct TjSegment {
  bool is_adjustment = false;
  std::vector<uint8_t> bytes;
  float adjustment = 0;
};

struct KorRedactTextState {
  RedactMatrix text_matrix = kRedactIdentity;
  RedactMatrix line_matrix = kRedactIdentity;
  float font_size = 12;
  float horizontal_scale = 100;  // percent
  float char_spacing = 0;
  float word_spacing = 0;
  float rise = 0;
  float leading = 0;
  std::string font_name;  // resource name of the last Tf, key of the font maps
};

// A rectangle in page user space; one with x0 > x1 or y0 > y1 meets nothing.
struct KorRedactZone {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Where glyphs are removed: the zones, and for content that repeats (a tiling pattern's cell,
// and what the cell draws) the repetitions. A glyph goes when a zone meets any repetition of
// it: removed from the cell, it goes from every repetition, which is the safe side.
struct KorRedactArea {
  std::vector<KorRedactZone> zones;
  // The content is drawn again at every page-space translation to_cell^-1 (i xstep, j ystep),
  // i and j whole; to_cell takes a page-space translation to cell space (its e and f unused).
  // A step of 0 repeats nothing along its axis.
  bool repeats = false;
  RedactMatrix to_cell = kRedactIdentity;
  double xstep = 0, ystep = 0;
  // Repetitions not followed (a pattern drawn in a pattern's cell, a singular pattern matrix):
  // every placed glyph counts as meeting every zone that is not empty.
  bool dense = false;
};

// Whether the area takes a glyph whose core box (glyph_core_box) is core.
bool area_takes_glyph(const KorRedactArea& area, const KorExtract::Rect& core);

// out = a x b, a applied first.
void concat_matrix(const RedactMatrix& a, const RedactMatrix& b, RedactMatrix& out);
// Moves the line matrix by (tx, ty) in its own space; the text matrix becomes a copy of it.
void translate_line_matrix(KorRedactTextState& state, float tx, float ty);
// Bounding box (min x, min y, max x, max y) of the rectangle's four corners mapped through m.
std::array<float, 4> transform_rect_bbox(const RedactMatrix& m, float x0, float y0, float x1,
                                         float y1);

// One font's entries in the page's font maps, as the hit test reads them; looked up once per
// font selection rather than once per string.
struct KorRedactFontMetrics {
  int code_bytes = 1;  // longest code
  const KorExtract::CodespaceList* ranges = nullptr;  // null: fixed-length codes
  const KorExtract::FontWidthMap* widths = nullptr;
  float default_width = 0.5f;
  float ascent = 0.8f, descent = -0.2f;
  const KorExtract::KorFontVerticalMetrics* vertical = nullptr;  // set when it writes vertically
  // A turned Type3 font's glyph span along the text's x, in place of the advance.
  bool turned_glyphs = false;
  float glyph_x0 = 0, glyph_x1 = 0;
  // The font's glyph ink boxes; null when none are known.
  const KorExtract::FontInkBoxes* ink = nullptr;
};

// The entries of each map hold pointers into the maps, which must outlive the result.
KorRedactFontMetrics redact_font_metrics(const KorExtract::FontWidthMap* widths, int code_bytes,
                                         const KorExtract::CodespaceList* ranges,
                                         const KorExtract::KorFontVerticalMetrics* vmetrics);

// Receives the replacement elements of one string in order.
class TjSegmentSink {
 public:
  virtual void kept(const uint8_t* bytes, size_t size) = 0;
  virtual void adjustment(float thousandths) = 0;

 protected:
  ~TjSegmentSink() = default;
};

// The replacement elements for one string shown with state and font, handed to sink; true
// when some glyph was removed. State as for compute_tj_segments. A glyph whose ink (read
// through ink_boxes, when given and the font has ink boxes) stands out of its box is removed
// too when the area takes the ink's core, looked for when a zone lies within half an em of
// the box, and a glyph of negative width spans from its origin over its ink, as extraction
// places them.
bool hit_test_string(const uint8_t* bytes, size_t size, KorRedactTextState& state,
                     const KorRedactFontMetrics& font, const RedactMatrix& ctm,
                     const KorRedactArea& area, TjSegmentSink& sink,
                     KorExtract::InkBoxReader* ink_boxes = nullptr);

// The replacement elements for one string shown with state (text matrix e and f advanced over
// every glyph, removed ones included). A glyph is removed when a zone meets its box shrunk by
// a tenth of its width and height on each side.
std::vector<TjSegment> compute_tj_segments(
    const uint8_t* bytes, size_t size, KorRedactTextState& state, const RedactMatrix& ctm,
    const std::vector<KorRedactZone>& zones, const KorExtract::PageFontWidthMaps& widths,
    const KorExtract::PageFontCodeBytesMap& code_bytes,
    const KorExtract::PageFontCodespaceMap& codespaces,
    const KorExtract::PageFontVerticalMetricsMap& vmetrics);

}  // namespace korvane
