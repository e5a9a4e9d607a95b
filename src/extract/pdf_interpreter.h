// The content interpreter: runs one decoded page or form content stream and reports every
// shown glyph to the text extractor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "extract/glyph_sink.h"
#include "extract/text_extractor.h"
#include "fonts/color_space_def.h"
#include "fonts/form_xobject.h"
#include "fonts/graphics_state_fonts.h"
#include "fonts/page_geometry.h"
#include "fonts/resource_maps.h"

namespace KorExtract {

// What one content stream runs with: the resource maps, and the state the call starts from.
// Null pointers mean: identity ctm, no page clip, no inherited clip, black colours, gray
// spaces, rendering mode 0 and no hidden optional content. hidden_properties names the
// marked-content properties whose /OC sequences draw nothing; graphics_state_fonts the fonts
// that the /ExtGState entries set (their maps are in the font maps). A depth above 32 returns
// at once.
struct InterpreterInputs {
  const PageFontUnicodeMaps& unicode_maps;
  const PageFontWidthMaps& width_maps;
  const PageFontCodeBytesMap& code_bytes_map;
  const PageFontCodespaceMap& codespace_map;
  const PageFontMatrixMap& matrix_map;
  const PageFontVerticalMetricsMap& vmetrics_map;
  const PageColorSpaceMap& color_space_map;
  const PageFormXObjectMap* forms = nullptr;
  const float* ctm = nullptr;
  int depth = 0;
  const Rect* page_clip = nullptr;
  const Rect* clip = nullptr;
  const uint32_t* fill_color = nullptr;
  const uint32_t* stroke_color = nullptr;
  const KorColorSpaceDef* fill_space = nullptr;
  const KorColorSpaceDef* stroke_space = nullptr;
  const int* render_mode = nullptr;
  const HiddenPropertyNames* hidden_properties = nullptr;
  const GraphicsStateFonts* graphics_state_fonts = nullptr;
  // The fonts' glyph ink boxes by resource name; without them a glyph on the edge of the page
  // or clip is tested by its font's box alone.
  const PageFontInkBoxes* ink_boxes = nullptr;
};

class KorPdfInterpreter {
 public:
  static void run(const std::vector<uint8_t>& content, KorTextExtractor& extractor,
                  const InterpreterInputs& inputs);

  // The same, with the glyphs sent to any sink.
  static void run_to_sink(const std::vector<uint8_t>& content, GlyphSink& sink,
                          const InterpreterInputs& inputs);
};

}  // namespace KorExtract
