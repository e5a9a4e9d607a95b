// A layer document whose pages are those the document core reads in the same bytes. MuPDF
// reads some files otherwise: it stops at a /Prev written as "403.0", a reference or an array
// (and sees none of the objects before it), it cannot parse a catalog holding "/X 1 0 R 0 R",
// and it finds no pages in a file without a page tree, where the core reads the content
// streams as pages. Where the page lists differ, MuPDF is given the core's reading.
#pragma once

#include <string>
#include <vector>

#include "pdfium/fpdf_internal.h"

namespace KvFpdf {

// After MuPDF opened the document's bytes. When MuPDF's reading may differ from the core's in
// its pages (MuPDF repaired the file, left a /Prev or /XRefStm it does not read, or finds no
// page tree or an empty one), the core reads the same bytes; where the two page lists differ,
// MuPDF takes, in turn, the core's cross-reference entries, the core's reading of the objects
// on the way to the pages that MuPDF cannot parse, and, for pages the core found without a
// page tree, a new page tree holding them. A difference that remains is recorded in
// document->pages_unlike_core. False only when memory ran out (the thread's last error says
// so); the document is then not to be used.
bool read_pages_as_core(KvFpdfDocument* document);

// Why bytes, the document written whole, would not read in the document core with the
// document's pages: their /Root does not read as a dictionary, or their page tree holds another
// number of pages than MuPDF finds in the document. Empty when they would. Throws
// std::bad_alloc when memory runs out.
std::string written_pages_fault(KvFpdfDocument* document,
                                const std::vector<unsigned char>& bytes);

}  // namespace KvFpdf
