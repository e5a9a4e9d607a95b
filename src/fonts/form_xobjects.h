// Collecting the form XObjects that resources name, with the resource maps each one runs with.
// The per-page getter is a member of KorPdfDocument.
#pragma once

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

// Writes the fonts of the /Font dictionary of `resources`, and those its graphics states set,
// into the six maps, each name's
// entries replaced by those of the font the form names (a simple font has no codespace entry).
// The values are the page getters', through the same per-font caches.
void build_form_font_maps(KorPdfDocument& doc, const std::string& resources,
                          PageFontUnicodeMaps& unicode, PageFontWidthMaps& widths,
                          PageFontCodeBytesMap& code_bytes, PageFontCodespaceMap& codespaces,
                          PageFontMatrixMap& matrices, PageFontVerticalMetricsMap& vmetrics);

}  // namespace KorExtract
