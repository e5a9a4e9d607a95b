// Bounds of the page-services layer against hostile input and absurd requests (every limits
// file is listed in pdf/limits.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "extract/extract_limits.h"
#include "fonts/mupdf_context.h"

namespace KvFpdf {

// A document read from a path larger than this is refused as unreadable (FPDF_ERR_FILE).
constexpr uint64_t kMaxDocumentFileBytes = uint64_t{1} << 32;
// A closed document is kept for reopening only when it was parsed from at most this many bytes
// (one document at most; see fpdf_document.cpp). Its own copy of them, when it has one, and
// its parsed objects are what it keeps.
constexpr uint64_t kMaxParkedDocumentBytes = uint64_t{512} << 20;
// A bitmap's pixel bytes, stride times height; larger bitmaps are refused.
constexpr uint64_t kMaxBitmapBytes = uint64_t{1} << 30;
// One allocation of MuPDF or of the decoders it drives, as in every MuPDF context of the
// module (see fonts/mupdf_context.h).
using KorExtract::kMaxMupdfAllocationBytes;
// Page objects collected for one page; further drawing operations are not listed, and the
// page's collection counts as cut short.
constexpr size_t kMaxPageObjects = 1 << 20;
// Path segments kept for one path object, and for all path objects of one page; longer paths
// are cut there, and the page's collection counts as cut short.
constexpr size_t kMaxPathSegments = 1 << 22;
constexpr size_t kMaxPageSegments = 1 << 24;
// Items one get_drawings call hands out, and path elements over all of them; a page beyond
// either is refused before any item is built. Each item costs about 1.5 KB as Python objects
// and 0.4 KB natively, so a call stays under about 1 GB with the collection's own memory.
constexpr size_t kMaxDrawingItems = 1 << 18;
constexpr size_t kMaxDrawingElements = 1 << 22;
// One render (render_bounds.h): cells of tiling patterns over all tilings, path segments over
// all paths drawn, and the work of every call together, in units of about one pixel painted
// (measured weights in render_bounds.cpp). On the machine that measured the weights, a render
// at the work bound takes 3 to 5 s, and one at the cell bound about 1 s.
constexpr uint64_t kMaxRenderPatternCells = uint64_t{1} << 24;
constexpr uint64_t kMaxRenderPathSegments = uint64_t{1} << 22;
constexpr uint64_t kMaxRenderWork = uint64_t{1} << 32;
// A document whose pages MuPDF reads otherwise than the document core takes the core's index
// of its objects (core_reading.h) as one table of every number up to the highest, at most this
// floor plus this factor times the objects indexed: sparse numbers in a small file must not
// make the table large (MuPDF's entry takes 48 bytes).
constexpr size_t kLentIndexFloor = size_t{1} << 16;
constexpr size_t kLentIndexFactor = 16;
// Pages named by one page range.
constexpr size_t kMaxRangePages = 1 << 20;
// Graphics states one run of MuPDF's content interpreter (a page's content with the forms it
// draws, an annotation, a Type3 glyph) keeps saved at once (saved_state_bound.cpp): past it a
// q and its matching Q are ignored, as the content interpreter ignores them past its own bound
// of the same value. Runs made inside runs on one thread, at most.
constexpr size_t kMaxRunSavedStates = KorExtract::limits::kMaxSavedStates;
constexpr size_t kMaxNestedRuns = 64;

}  // namespace KvFpdf
