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
#include "fonts/page_geometry.h"
#include "fonts/resource_maps.h"

namespace KorExtract {

class KorPdfInterpreter {
 public:
  // Null pointers mean: identity ctm, no page clip, no inherited clip, black colours, gray
  // spaces, rendering mode 0 and no hidden optional content. hidden_properties names the
  // marked-content properties whose /OC sequences draw nothing. A depth above 32 returns at
  // once.
  static void run(const std::vector<uint8_t>& content, KorTextExtractor& extractor,
                  const PageFontUnicodeMaps& unicode_maps, const PageFontWidthMaps& width_maps,
                  const PageFontCodeBytesMap& code_bytes_map,
                  const PageFontCodespaceMap& codespace_map, const PageFontMatrixMap& matrix_map,
                  const PageFontVerticalMetricsMap& vmetrics_map,
                  const PageColorSpaceMap& color_space_map,
                  std::shared_ptr<const PageFormXObjectMap> forms, const float* ctm, int depth,
                  const Rect* page_clip, const Rect* clip, const uint32_t* fill_color,
                  const uint32_t* stroke_color, const KorColorSpaceDef* fill_space,
                  const KorColorSpaceDef* stroke_space, const int* render_mode,
                  const HiddenPropertyNames* hidden_properties = nullptr);

  // The same, with the glyphs sent to any sink.
  static void run_to_sink(const std::vector<uint8_t>& content, GlyphSink& sink,
                          const PageFontUnicodeMaps& unicode_maps,
                          const PageFontWidthMaps& width_maps,
                          const PageFontCodeBytesMap& code_bytes_map,
                          const PageFontCodespaceMap& codespace_map,
                          const PageFontMatrixMap& matrix_map,
                          const PageFontVerticalMetricsMap& vmetrics_map,
                          const PageColorSpaceMap& color_space_map,
                          std::shared_ptr<const PageFormXObjectMap> forms, const float* ctm,
                          int depth, const Rect* page_clip, const Rect* clip,
                          const uint32_t* fill_color, const uint32_t* stroke_color,
                          const KorColorSpaceDef* fill_space, const KorColorSpaceDef* stroke_space,
                          const int* render_mode,
                          const HiddenPropertyNames* hidden_properties = nullptr);
};

}  // namespace KorExtract
