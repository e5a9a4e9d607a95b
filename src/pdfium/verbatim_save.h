// Saving a document that nothing changed since it was read: a full file whose objects are
// the bytes the document's own file holds for them, copied rather than parsed and printed
// again. Text insertion passes every result through such a save. Measured against parsing
// and printing every object: the call on pgfmanual (1321 pages, object streams) went from
// 4.64e9 to 0.77e9 instructions on its own thread (freeculture, no object streams: 0.40e9 to
// 0.35e9), and bench/insert_bench.py --rounds 3, both builds side by side on one busy
// machine, from 1.83 to 5.60 (pgfmanual), 1.87 to 7.44 (source2e), 1.74 to 2.91 (freeculture).
#pragma once

#include <functional>
#include <vector>

#include "pdfium/fpdf_internal.h"

namespace KvFpdf {

// The document written whole into bytes: one header, the current version of every object
// once, object streams kept as they are, and a single cross-reference section (a stream
// when objects stay compressed) with /Root, /Info and /ID of the document's trailer.
// Cross-reference streams of the old sections and a linearization dictionary are left out,
// since the new file has neither.
// False, with bytes empty, when the document does not qualify: it was changed, opened by
// repair or encrypted, or an object's bytes cannot be found where the index says; the caller
// then writes it object by object.
bool write_verbatim(KvFpdfDocument* document, std::vector<unsigned char>& bytes);
// The same file written into the memory reserve gives for its whole length, once the document
// is known to qualify; false, with reserve never called, when it does not, and false too when
// reserve gives null.
bool write_verbatim(KvFpdfDocument* document, const std::function<unsigned char*(size_t)>& reserve);

}  // namespace KvFpdf
