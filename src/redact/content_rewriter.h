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
#include "redact/form_copies.h"
#include "redact/glyph_hit_test.h"

namespace korvane {

// What q saves and Q restores.
struct KorRedactSavedState {
  RedactMatrix ctm = kRedactIdentity;
  KorRedactTextState text;
  bool in_text_object = false;
};

// The rewritten stream text. Each placement of a form (eight levels deep at most) rewrites the
// form's content; a placement that loses glyphs draws a copy instead, added to forms_out and
// named in the Do operator by KorRedactedForms::name_of (forms_out.top_draws receives the
// names this stream draws copies by), and the forms drawn unchanged go to forms_out.kept.
// Throws std::runtime_error when the page and its form placements exceed
// limits::kMaxRedactWorkBytes.
std::string redact_content_stream(const uint8_t* content, size_t size, const RedactMatrix& ctm,
                                  const std::vector<KorRedactZone>& zones,
                                  const KorExtract::PageFontWidthMaps& widths,
                                  const KorExtract::PageFontCodeBytesMap& code_bytes,
                                  const KorExtract::PageFontCodespaceMap& codespaces,
                                  const KorExtract::PageFontVerticalMetricsMap& vmetrics,
                                  const std::shared_ptr<const KorExtract::PageFormXObjectMap>& forms,
                                  KorRedactedForms& forms_out, int depth = 0);

}  // namespace korvane
