// Collecting the form XObjects that resources name, with the resource maps each one runs with.
// The per-page getter is a member of KorPdfDocument.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "fonts/form_xobject.h"
#include "pdf/document.h"

namespace KorExtract {

// The forms of the /XObject dictionary of `resources` (the page's), each with the page's maps
// overridden by its own resources and with its nested forms. `visited` holds the forms on the
// current path, which are left out. The page getters must have built the maps of the page's
// fonts. Nesting stops kMaxFormDepth levels below the page and one call enters at most
// kMaxFormEntriesPerPage forms (fonts/font_limits.h).
PageFormXObjectMap collect_form_xobjects(KorPdfDocument& doc, const std::string& resources,
                                         const FormResourceMaps& page_maps,
                                         std::set<int>& visited);

// The kinds of content stream that read_content_stream_form reads as a form.
enum class ContentStreamKind {
  kForm,           // a form XObject (/Subtype /Form)
  kTilingPattern,  // a tiling pattern (/PatternType 1): its cell, its /Matrix the pattern's
};

// Object id read as a form that runs with the parent's maps overridden by its own resources,
// with its nested forms (parent_resources stands in for resources it lacks); null when it is
// no stream of that kind with content, or is in visited (the streams on the current path).
// Forms come from collect_form_xobjects; this reads the streams that resources name elsewhere
// (a soft mask's group, a pattern's cell).
std::shared_ptr<const KorFormXObject> read_content_stream_form(
    KorPdfDocument& doc, int id, ContentStreamKind kind, const std::string& parent_resources,
    const FormResourceMaps& parent, std::set<int>& visited);

// Writes the fonts of the /Font dictionary of `resources`, and those its graphics states set,
// into the seven maps, each name's
// entries replaced by those of the font the form names (a simple font has no codespace entry).
// The values are the page getters', through the same per-font caches.
void build_form_font_maps(KorPdfDocument& doc, const std::string& resources,
                          PageFontUnicodeMaps& unicode, PageFontWidthMaps& widths,
                          PageFontCodeBytesMap& code_bytes, PageFontCodespaceMap& codespaces,
                          PageFontMatrixMap& matrices, PageFontVerticalMetricsMap& vmetrics,
                          PageFontInkBoxes& ink_boxes);

}  // namespace KorExtract
