// Optional content (layers) carried with imported pages: the source's groups and their default
// states join the destination's /OCProperties, so a layer the source hides stays hidden in the
// copy.
#pragma once

#include "pdfium/fpdf_internal.h"

namespace KvFpdf {

// Merges src's /OCProperties into dest's catalog, copying src's objects through map (the map
// the pages were copied through, so that their content names the same groups). dest keeps its
// own groups and settings; each of src's groups is added to /OCGs, to /ON or /OFF of the
// default configuration by its state there, and to /Order, /RBGroups, /Locked and /AS where
// src lists it; src's other configurations join /Configs. A source without usable groups adds
// nothing. Call inside the layer's guard: only MuPDF's memory errors leave it, and a damaged
// /OCProperties that MuPDF fails on leaves dest's as it was.
void import_optional_content(fz_context* ctx, pdf_graft_map* map, pdf_document* dest,
                             pdf_document* src);

}  // namespace KvFpdf
