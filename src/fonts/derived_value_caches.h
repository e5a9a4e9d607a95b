// What the fonts layer derives from one document and keeps for the document's life: per-font
// values, page-tree attributes, form contents, colour resources, glyph-shape readings. The
// document holds them in its opaque slot without knowing their type. Every field is read and
// written under the document's mutex, except builds, which has its own.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts/color_space_def.h"
#include "fonts/derived_value_builds.h"
#include "fonts/form_font_values.h"
#include "fonts/form_xobject.h"
#include "fonts/page_geometry.h"
#include "fonts/resource_maps.h"
#include "pdf/document.h"

namespace KorExtract {

struct GlyphShapeReadings;  // fonts/glyph_shape_readings.h

struct DerivedValueCaches {
  // Per-font results by font object number (fonts/resource_maps.h). Entries are added, never
  // removed; their shared values are immutable once stored.
  FontUnicodeCache font_unicode_cache;
  FontWidthCache font_width_cache;
  FontCodeBytesCache font_code_bytes_cache;
  FontCodespaceCache font_codespace_cache;
  FontMatrixCache font_matrix_cache;
  FontVerticalMetricsCache font_vmetrics_cache;
  FontInkBoxCache font_ink_box_cache;  // each filled lazily, under its own lock
  // The values of these caches under construction, one build each
  // (fonts/derived_value_builds.h).
  DerivedValueBuilds builds;
  // Form XObjects (fonts/form_xobjects.cpp): decoded contents by form object number and the
  // page form maps by page index and by resources text.
  FormContentCache form_content_cache;
  std::unordered_map<int, std::shared_ptr<const PageFormXObjectMap>> form_map_by_page;
  std::unordered_map<std::string, std::shared_ptr<const PageFormXObjectMap>> form_map_by_resources;
  // Colour resources by object number, each decoded once per document (fonts/color_space.cpp,
  // fonts/pdf_function.cpp): an RGB ICC profile as read, a sampled function's samples.
  std::unordered_map<int, std::shared_ptr<const KorColorSpaceDef>> icc_profile_cache;
  std::unordered_map<int, std::shared_ptr<const std::vector<uint8_t>>> function_samples_cache;
  // The glyph-shape recogniser's readings by font program, and the renderings this document
  // spent on them (fonts/glyph_shape_readings.cpp).
  std::map<std::string, std::shared_ptr<GlyphShapeReadings>> glyph_shape_readings;
  size_t glyph_shape_renderings = 0;
  // The ink-box blocks all fonts of the document keep (fonts/glyph_ink_boxes.cpp).
  size_t ink_box_blocks = 0;
  // What page geometry found at each page-tree node above a page, by node number: inherited
  // values are looked up once per parent (fonts/page_geometry.cpp).
  std::map<int, PageNodeAttributes> page_node_attributes;
  // The fonts of the /Resources of a page tree node and its ancestors, nearest first, by node
  // (fonts/page_resources.cpp): pages that lack a font find it there.
  std::map<int, std::shared_ptr<const std::map<std::string, int>>> inherited_fonts_by_node;
};

// The document's caches, made by the first call for it from any thread.
DerivedValueCaches& derived_value_caches(KorPdfDocument& doc);

}  // namespace KorExtract
