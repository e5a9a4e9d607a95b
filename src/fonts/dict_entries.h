// Splitting dictionary and array text into the raw texts of their entries, one level deep.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace KorExtract {

// Key (decoded, no slash) to value text for the first dictionary in text; the last of
// repeated keys wins. A reference is the value "N G R"; nested values stay whole.
std::map<std::string, std::string> parse_dict_entries(const std::string& text);

// Trimmed element texts of the array that text begins with; empty when it begins otherwise.
// An unclosed array gives the elements up to the end.
std::vector<std::string> tokenize_array_text(const std::string& text);

// The numbers of the array written in place under key; other elements are skipped.
std::vector<float> get_float_array(const std::map<std::string, std::string>& entries,
                                   const std::string& key);

}  // namespace KorExtract
