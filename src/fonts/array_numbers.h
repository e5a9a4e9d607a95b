// Numbers of an array written as text, such as "[250 0 500]".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace KorExtract {

// The numbers from just after the first '[' up to the last ']', in order: at most max_count,
// stopping at the first token that is not a number. Empty without a '[' before a ']'.
std::vector<double> read_array_numbers(const std::string& text, size_t max_count);

}  // namespace KorExtract
