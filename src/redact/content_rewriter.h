// Rewrites one decoded content stream so that the glyphs inside the redaction zones are no
// longer painted; every kept glyph stays where it was. Text shown outside BT/ET, images,
// vector graphics and inline images pass through; forms the stream draws are rewritten too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
  int render_mode = 0;  // Tr
};

// The property lists that marked content names (/Tag /Name BDC): entries of the /Properties
// of the resources a stream runs with.
class MarkedContentPropertyLists {
 public:
  // The dictionary text of the entry name (no slash) in the /Properties of the page's
  // resources (form_id 0) or of the own resources of form object form_id; empty when there is
  // no such entry. No value when the form has no resources of its own and runs with those of
  // what draws it.
  virtual std::optional<std::string> property_list(int form_id, const std::string& name) = 0;

 protected:
  ~MarkedContentPropertyLists() = default;
};

// What a stream is rewritten with: where its user space lies on the page (ctm), the zones,
// the font maps and forms of its resources, how deep in form placements it is, and the
// property lists its marked content may name (null: none are looked up), and the fonts its
// graphics states set (null: none).
struct RedactStreamInputs {
  const RedactMatrix& ctm;
  const std::vector<KorRedactZone>& zones;
  const KorExtract::PageFontWidthMaps& widths;
  const KorExtract::PageFontCodeBytesMap& code_bytes;
  const KorExtract::PageFontCodespaceMap& codespaces;
  const KorExtract::PageFontVerticalMetricsMap& vmetrics;
  const KorExtract::PageFormXObjectMap* forms = nullptr;
  int depth = 0;
  MarkedContentPropertyLists* property_lists = nullptr;
  const KorExtract::GraphicsStateFonts* graphics_state_fonts = nullptr;
};

// The rewritten stream text. Each placement of a form rewrites the form's content, as deep as
// extraction reads forms (kMaxFormDepth, fonts/font_limits.h), a form drawn inside itself
// excepted; a placement that loses glyphs draws a copy instead, added to forms_out and
// named in the Do operator by KorRedactedForms::name_of (forms_out.top_draws receives the
// names this stream draws copies by), and the forms drawn unchanged go to forms_out.kept.
// A marked-content sequence that loses glyphs loses its replacement text (/ActualText, /Alt,
// /E) too: a named property list is then written inline without it, found through
// property_lists (the content is a page's). A text object whose clipping glyphs (render modes
// 4 to 7) are all removed is followed by an empty clip, so that nothing painted after it shows
// beyond what it showed before. Throws std::runtime_error when the page and its form
// placements exceed limits::kMaxRedactWorkBytes, or a form is drawn deeper than extraction
// reads.
std::string redact_content_stream(const uint8_t* content, size_t size,
                                  const RedactStreamInputs& inputs, KorRedactedForms& forms_out);

}  // namespace korvane
