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
  float line_width = 1;  // w
  // The tiling patterns that fill and stroke, by name (escapes decoded); empty: none.
  std::string fill_pattern, stroke_pattern;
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

// A tiling pattern's cell as the streams that paint with it draw it.
struct KorPatternCell {
  std::shared_ptr<const KorExtract::KorFormXObject> cell;  // its /Matrix is the pattern's
  double xstep = 0, ystep = 0;
};

// The group of the soft mask a graphics state sets, with the dictionaries that name it.
struct KorSoftMaskGroup {
  std::shared_ptr<const KorExtract::KorFormXObject> group;
  std::string state;  // the graphics state dictionary
  std::string mask;   // its /SMask dictionary, whose /G names the group
};

// The tiling patterns and soft masks that content paints with, as its resources name them.
class PaintResources {
 public:
  // The tiling pattern `name` (escapes decoded) of the /Pattern of the page's resources
  // (stream_id 0) or of the own resources of the form or pattern object stream_id; a null cell
  // when there is none. No value when that stream has no resources of its own and runs with
  // those of what draws it.
  virtual std::optional<KorPatternCell> tiling_pattern(int stream_id, const std::string& name) = 0;
  // The same for the soft mask that the /ExtGState entry `name` sets; a null group when it sets
  // none.
  virtual std::optional<KorSoftMaskGroup> soft_mask(int stream_id, const std::string& name) = 0;

 protected:
  ~PaintResources() = default;
};

// What a stream is rewritten with: where its user space lies on the page (ctm), the zones,
// the font maps and forms of its resources, how deep in form placements it is, and the
// property lists its marked content may name (null: none are looked up), the fonts its
// graphics states set (null: none), and the patterns and soft masks it paints with (null: none
// are looked up).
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
  PaintResources* paint_resources = nullptr;
  const KorExtract::PageFontInkBoxes* ink_boxes = nullptr;  // null: no glyph ink is read
};

// The rewritten stream text. Each placement of a form rewrites the form's content, as deep as
// extraction reads forms (kMaxFormDepth, fonts/font_limits.h), a form drawn inside itself
// excepted; a placement that loses glyphs draws a copy instead, added to forms_out and
// named in the Do operator by KorRedactedForms::name_of (forms_out.top_draws receives the
// names this stream draws copies by), and the forms drawn unchanged go to forms_out.kept.
// The same holds for the group of a soft mask, placed where its graphics state is set (gs
// names a graphics state of the copy's), and for the cell of a tiling pattern a stream paints
// with: the cell is placed by the pattern matrix in the stream's own default space, repeats
// over every area the stream paints with it (the bounding boxes of its paths, widened for
// strokes; text shown with it paints everywhere), and loses each glyph of which a zone meets
// a painted repetition (scn and SCN then name a pattern of the copy's).
// A marked-content sequence that loses glyphs loses its replacement text (/ActualText, /Alt,
// /E) too: a named property list is then written inline without it, found through
// property_lists (the content is a page's). A text object whose clipping glyphs (render modes
// 4 to 7) are all removed is followed by an empty clip, so that nothing painted after it shows
// beyond what it showed before. Throws std::runtime_error when the page and its form
// placements exceed limits::kMaxRedactWorkBytes, or a form is drawn deeper than extraction
// reads.
std::string redact_content_stream(const uint8_t* content, size_t size,
                                  const RedactStreamInputs& inputs, KorRedactedForms& forms_out);

// Why a page whose forms nest past the depth extraction reads cannot be redacted.
std::string forms_too_deep_reason();

}  // namespace korvane
