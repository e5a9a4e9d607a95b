// Saving a document that nothing changed since it was read: a full file whose objects are
// the bytes the document's own file holds for them, copied rather than parsed and printed
// again. Text insertion passes every result through such a save: on pgfmanual (1321 pages,
// object streams) the call went from 4.64e9 to 0.77e9 instructions on its own thread, and
// bench/insert_bench.py's ratio from 2.15 to 4.3; freeculture (no object streams) 0.40e9 to
// 0.35e9.
#pragma once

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

}  // namespace KvFpdf
