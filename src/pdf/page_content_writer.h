// Saving new page contents (and rewritten form streams) as an incremental update. The writers
// are document members declared in document.h; this header offers the dictionary-text edits
// they make.
#pragma once

#include <string>

namespace KorExtract {

// dict with " /Contents " ref " " inserted before its last ">>"; unchanged without ">>".
std::string insert_contents_ref(const std::string& dict, const std::string& ref);

// dict with the value of its first /Contents key (an array, a reference or a token) replaced by
// ref; a key without a value, or no key, gets ref through insert_contents_ref.
std::string replace_contents_value(const std::string& dict, const std::string& ref);

// dict without its first key entry (key and value). The key must end at a name boundary, so
// "/Length" never takes "/Length1" and its value.
std::string remove_dict_entry(const std::string& dict, const std::string& key);

}  // namespace KorExtract
