// Finding a dictionary's own entries, as opposed to the key lookups of dict_text.h, which find
// the first occurrence of a key's bytes anywhere (also in nested dictionaries and strings).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace KorExtract {

// Position of the "/" of the entry named key (with its slash) of the dictionary that text
// begins with (after white space and comments), walking its entries key by value so that
// nested dictionaries, arrays and strings are passed over. npos when it has no such entry;
// walked is false when the walk could not read the dictionary through to that answer.
size_t find_top_level_key(const std::string& text, std::string_view key, bool& walked);

}  // namespace KorExtract
