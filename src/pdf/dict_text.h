// Reading values out of dictionary text by key, and cutting balanced dictionary and array text.
// In a text that is a dictionary a key is one of its own entries: a key of a nested dictionary,
// or the same bytes inside a string or an array, is another value's and never matches. Other
// texts, and dictionaries too damaged to walk, are searched for the key's first occurrence that
// ends at a name boundary.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace KorExtract {

// Position of the "/" of key in text as above; npos when it is absent.
size_t find_dict_key(const std::string& text, std::string_view key);

// Position of the first non-white byte after key; npos when the key is absent or only white
// space follows it.
size_t value_after_key(const std::string& s, const std::string& key);

int find_int_after_key(const std::string& dict, const std::string& key, int default_value);
int find_long_after_key(const std::string& dict, const std::string& key);
double find_number_after_key(const std::string& dict, const std::string& key, double default_value);
std::vector<int> find_int_array_after_key(const std::string& dict, const std::string& key);
std::string find_name_after_key(const std::string& dict, const std::string& key);
void find_dict_after_key(const std::string& dict, const std::string& key, std::string& out);

// First occurrence of key in text that is followed by a name terminator or the end of the
// text; npos when none. From 0, a dictionary's own entry as find_dict_key finds it.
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
