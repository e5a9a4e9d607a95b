// Collecting the form XObjects that resources name, with the resource maps each one runs with.
// The per-page getter is a member of KorPdfDocument.
#pragma once

#include <set>
#include <string>

#include "fonts/form_xobject.h"
#include "pdf/document.h"

namespace KorExtract {

// The forms of the /XObject dictionary of `resources` (the page's), each with the parent maps overridden by
// its own resources and with its nested forms. `visited` holds the forms on the current path,
// which are left out. The page getters must have built the maps of the page's fonts. Nesting stops kMaxFormDepth levels below the page and one call enters at
// most kMaxFormEntriesPerPage forms (fonts/font_limits.h).
PageFormXObjectMap collect_form_xobjects(KorPdfDocument& doc, const std::string& resources,
                                         const PageFontUnicodeMaps& unicode,
                                         const PageFontWidthMaps& widths,
                                         const PageFontCodeBytesMap& code_bytes,
                                         const PageFontCodespaceMap& codespaces,
                                         const PageFontMatrixMap& matrices,
                                         const PageFontVerticalMetricsMap& vmetrics,
                                         const PageColorSpaceMap& color_spaces,
                                         std::set<int>& visited);

// Writes the fonts of the /Font dictionary of `resources` into the six maps, replacing entries
// of the same name. A font in page_font_ids (the fonts of the page's own resources, whose
// values the page getters have built) gets the page caches' entries; any other font the form
// builder's own values (FormFontValues), built once per font object and never written to the
// page caches.
void build_form_font_maps(KorPdfDocument& doc, const std::string& resources,
                          const std::set<int>& page_font_ids, PageFontUnicodeMaps& unicode,
                          PageFontWidthMaps& widths, PageFontCodeBytesMap& code_bytes,
                          PageFontCodespaceMap& codespaces, PageFontMatrixMap& matrices,
                          PageFontVerticalMetricsMap& vmetrics);

// The form builder's values of one font object.
FormFontValues build_form_font_values(KorPdfDocument& doc, int font_obj_id);

}  // namespace KorExtract
