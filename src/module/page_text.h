// Plain page text: the characters of the text blocks line by line, hyphenated line ends
// joined. It makes no Python object, so it runs without the interpreter lock.
#pragma once

#include <memory>
#include <string>

#include "extract/extracted_page.h"
#include "pdf/document.h"

namespace KorExtract {

// Blocks and the lines inside each in the reading order when sorting. A "-" that ends a line
// marked to join the next is left out, and no newline follows such a line.
std::string extracted_page_plain_text(const ExtractedPage& page, bool sort);

// Extracts the page and returns its plain text; throws "page_index out of range" for an
// index outside the document.
std::string page_plain_text(std::shared_ptr<KorPdfDocument>& document, int page_index,
                            bool sort);

}  // namespace KorExtract
