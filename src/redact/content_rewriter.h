// Rewrites one decoded content stream so that the glyphs inside the redaction zones are no
// longer painted; every kept glyph stays where it was. Text shown outside BT/ET, images,
// vector graphics and inline images pass through; forms the stream draws are rewritten too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/form_xobject.h"
#include "fonts/resource_maps.h"
#include "pdf/incremental_types.h"
#include "redact/glyph_hit_test.h"

namespace korvane {

// What q saves and Q restores.
struct KorRedactSavedState {
  RedactMatrix ctm = kRedactIdentity;
  KorRedactTextState text;
  bool in_text_object = false;
};

// The rewritten stream text. Each form drawn (eight levels deep at most) is rewritten from the
// bytes form_streams_out already holds for it, else from its content, and its result stored
// there under its object number when that is above 0. Throws std::runtime_error when the page
// and its form placements exceed limits::kMaxRedactWorkBytes.
std::string redact_content_stream(const uint8_t* content, size_t size, const RedactMatrix& ctm,
                                  const std::vector<KorRedactZone>& zones,
                                  const KorExtract::PageFontWidthMaps& widths,
                                  const KorExtract::PageFontCodeBytesMap& code_bytes,
                                  const KorExtract::PageFontCodespaceMap& codespaces,
                                  const KorExtract::PageFontVerticalMetricsMap& vmetrics,
                                  const std::shared_ptr<const KorExtract::PageFormXObjectMap>& forms,
                                  KorExtract::StreamBytesMap& form_streams_out, int depth = 0);

}  // namespace korvane
