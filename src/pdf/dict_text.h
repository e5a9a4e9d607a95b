// Reading values out of dictionary text by key, and cutting balanced dictionary and array text.
// A key is found at the first occurrence of its bytes anywhere in the text; only that
// occurrence is examined.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace KorExtract {

// Position of the first non-white byte after the first occurrence of key; npos when the key
// is absent or only white space follows it.
size_t value_after_key(const std::string& s, const std::string& key);

int find_int_after_key(const std::string& dict, const std::string& key, int default_value);
int find_long_after_key(const std::string& dict, const std::string& key);
double find_number_after_key(const std::string& dict, const std::string& key, double default_value);
std::vector<int> find_int_array_after_key(const std::string& dict, const std::string& key);
std::string find_name_after_key(const std::string& dict, const std::string& key);
void find_dict_after_key(const std::string& dict, const std::string& key, std::string& out);

// First occurrence of key in text that is followed by a name terminator or the end of the
// text; npos when none. Used where a key must not match the start of a longer name.
size_t find_key_with_boundary(const std::string& text, const std::string& key, size_t from = 0);

std::string trim_whitespace(const std::string& s);
bool parse_float_strict(const std::string& s, float& out);
bool parse_obj_ref_text(const std::string& s, int& id);
std::string to_lower_copy(std::string s);
bool parse_matrix_array(const std::string& text, float out[6]);

// The index after the literal "(...)" (escapes and nested parentheses) or hexadecimal "<...>"
// string that opens at pos; npos when none opens there or it never closes.
size_t string_end_at(std::string_view s, size_t pos);

// Balanced "<<" ... ">>" scan from pos, which must hold "<<": the index after the closing
// ">>", or npos when the count never closes. Brackets inside strings do not count.
size_t dict_end_at(std::string_view s, size_t pos);
// The same for "[" ... "]" from pos, which must hold "[".
size_t array_end_at(std::string_view s, size_t pos);
std::string extract_first_dict(const std::string& s);
bool extract_dict_at(const std::string& s, size_t pos, std::string& out, size_t* end);
bool extract_array_at(const std::string& s, size_t pos, std::string& out);

std::map<std::string, int> parse_resource_refs(const std::string& text);

}  // namespace KorExtract
