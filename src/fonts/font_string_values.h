// String-like values of font dictionaries: names, literal and hex strings, and the character
// collection a CIDSystemInfo dictionary names.
#pragma once

#include <string>

namespace KorExtract {

// The name, literal string (escapes resolved) or hex string the dictionary's own entry key
// holds; empty for anything else.
std::string get_string_value_after_key(const std::string& dict, const std::string& key);

// "Registry-Ordering" (each trimmed), or empty when either is missing.
std::string get_cid_collection_name(const std::string& cid_system_info);

}  // namespace KorExtract
