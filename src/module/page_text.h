// Plain page text: the characters of the text blocks line by line, hyphenated line ends
// joined. It makes no Python object, so it runs without the interpreter lock.
#pragma once

#include <string>

#include "extract/extracted_page.h"

namespace KorExtract {

// Blocks and the lines inside each in the reading order when sorting. A "-" that ends a line
// marked to join the next is left out, and no newline follows such a line.
std::string extracted_page_plain_text(const ExtractedPage& page, bool sort);

}  // namespace KorExtract
