// Opening a document: KorPdfDocument::open and open_from_memory are declared in document.h.
// When open returns an empty pointer the mapped-file record is gone with the document, so the
// reason is kept here for the calling thread.
#pragma once

#include <string>

namespace KorExtract {

// The reason the last open on this thread returned an empty pointer ("open: ", "fstat: " or
// "read: " and the system's text); empty after a successful open.
const std::string& last_open_error();

// The system's text for an error number, without the shared buffer of strerror.
std::string system_error_text(int errnum);

}  // namespace KorExtract
