// Bounds of the page-services layer against hostile input and absurd requests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KvFpdf {

// A document read from a path larger than this is refused as unreadable (FPDF_ERR_FILE).
constexpr uint64_t kMaxDocumentFileBytes = uint64_t{1} << 32;
// A closed document is kept for reopening only up to this many bytes of its own.
constexpr uint64_t kMaxParkedDocumentBytes = uint64_t{512} << 20;
// A bitmap's pixel bytes, stride times height; larger bitmaps are refused.
constexpr uint64_t kMaxBitmapBytes = uint64_t{1} << 30;
// One allocation of MuPDF or of the decoders it drives: no larger than the largest bitmap, so
// drawing at that size still works while a decoder that a hostile image asks for gigabytes is
// refused (MuPDF then fails that image or page).
constexpr uint64_t kMaxMupdfAllocationBytes = kMaxBitmapBytes;
// Page objects collected for one page; further drawing operations are not listed.
constexpr size_t kMaxPageObjects = 1 << 20;
// Path segments kept for one path object; longer paths are cut there.
constexpr size_t kMaxPathSegments = 1 << 22;
// Pages named by one page range.
constexpr size_t kMaxRangePages = 1 << 20;

}  // namespace KvFpdf
