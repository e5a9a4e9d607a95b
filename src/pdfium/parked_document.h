// The last document closed unchanged, kept so that opening the same bytes again skips the
// parse. The document functions park and take it; the library's teardown drops it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "pdfium/fpdf.h"

namespace KvFpdf {

// Keeps document, unchanged since it was opened, in place of the one kept before (closed).
void park_document(std::unique_ptr<KvFpdfDocument> document);

// The kept document when it was parsed from size bytes equal to those at data with the same
// password; null otherwise. Either way no document stays kept.
std::unique_ptr<KvFpdfDocument> take_parked_equal(const void* data, size_t size,
                                                  const std::string& password);

// The kept document when it reads the size bytes at data that holder keeps, with the same
// password, now holding holder again; null otherwise. Either way no document stays kept.
std::unique_ptr<KvFpdfDocument> take_parked_held(std::shared_ptr<const void> holder,
                                                 const unsigned char* data, size_t size,
                                                 const std::string& password);

// Closes the kept document, if any.
void drop_parked_document();

}  // namespace KvFpdf
