// Where the offsets a file states count from. Some files carry bytes before their "%PDF-"
// header (a mail header, a wrapper's prefix); readers that find the header near the start take
// every offset the file states ("startxref", /Prev, /XRefStm, cross-reference entries) from the
// header's first byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KorExtract {

// The position of the first "%PDF-" within the first limits::kPdfHeaderSearchBytes bytes; 0
// when it stands at the start or is not found there.
size_t find_pdf_header(const uint8_t* data, size_t size);

}  // namespace KorExtract
