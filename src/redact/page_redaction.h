// Redaction of one page: the caller's display-space rectangles become user-space zones, the
// page content and the forms it draws are rewritten. The one entry point of the redaction core.
#pragma once

#include <cstdint>
#include <vector>

#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "pdf/incremental_types.h"
#include "redact/form_copies.h"
#include "redact/glyph_hit_test.h"

namespace korvane {

// A rectangle in display coordinates (y grows downwards).
struct KorRedactZone_TopDown {
  float x0 = 0, top = 0, x1 = 0, bottom = 0;
};

// User-space zones: through the inverse of display_matrix (six floats, user to display) when
// it is given and not singular, else measured from the media box's top-left corner. Infinite
// sides reach beyond the page; a NaN throws std::invalid_argument.
std::vector<KorRedactZone> zones_in_user_space(const std::vector<KorRedactZone_TopDown>& zones,
                                               const float* display_matrix,
                                               const KorExtract::Rect& media_box);

// The page's new content stream; the copies of the forms its redacted placements draw go to
// forms_out (redact_content_stream), whose top_draws then names the copies the page draws.
// Empty, with forms_out untouched, when the page has no content. Content that does not decode
// throws std::runtime_error: a rewrite of undecoded bytes would replace the page with noise,
// and leaving the page out would keep its text.
__attribute__((visibility("default"))) std::vector<uint8_t> KorvanE_RedactPage(
    KorExtract::KorPdfDocument& doc, int page_index,
    const std::vector<KorRedactZone_TopDown>& zones, KorRedactedForms& forms_out,
    const float* display_matrix);

}  // namespace korvane
