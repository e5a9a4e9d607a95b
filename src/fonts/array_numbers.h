// Numbers of an array written as text, such as "[250 0 500]".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace KorExtract {

class KorPdfDocument;

// The numbers from just after the first '[' up to the last ']', in order: at most max_count,
// stopping at the first token that is not a number. Empty without a '[' before a ']'.
std::vector<double> read_array_numbers(const std::string& text, size_t max_count);

// The items of the first array of text, in order, at most max_count, each a number in place
// or a reference to an object holding one (fonts/resolved_values.h); stops at the first item
// that is neither.
std::vector<double> read_array_numbers(KorPdfDocument& doc, const std::string& text,
                                       size_t max_count);

}  // namespace KorExtract
