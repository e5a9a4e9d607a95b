// Reading values out of dictionary text by key, and cutting dictionary, array and string text,
// all on the one value reader (pdf_values.h). A key is one of the dictionary's own entries,
// compared with its #xx escapes decoded: a key of a nested dictionary, or the same bytes inside
// a string, an array or a comment, is another value's and never matches. A text that does not
// begin with "<<" is read as a run of entries.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace KorExtract {

// Position of the "/" of key in text as above; npos when it is absent.
size_t find_dict_key(const std::string& text, std::string_view key);

// Position of the first byte after key that is neither white space nor in a comment; npos
// when the key is absent or nothing else follows it.
size_t value_after_key(const std::string& s, const std::string& key);

int find_int_after_key(const std::string& dict, const std::string& key, int default_value);
int find_long_after_key(const std::string& dict, const std::string& key);
double find_number_after_key(const std::string& dict, const std::string& key, double default_value);
std::vector<int> find_int_array_after_key(const std::string& dict, const std::string& key);
std::string find_name_after_key(const std::string& dict, const std::string& key);
void find_dict_after_key(const std::string& dict, const std::string& key, std::string& out);

std::string trim_whitespace(const std::string& s);
bool parse_float_strict(const std::string& s, float& out);
bool parse_obj_ref_text(const std::string& s, int& id);
std::string to_lower_copy(std::string s);
bool parse_matrix_array(const std::string& text, float out[6]);

// The index after the literal "(...)" (escapes and nested parentheses) or hexadecimal "<...>"
// string that opens at pos; npos when none opens there or it never closes.
size_t string_end_at(std::string_view s, size_t pos);

// The index after the dictionary that opens at pos ("<<"), or npos when none opens there or
// it never closes. Brackets inside strings and comments do not count.
size_t dict_end_at(std::string_view s, size_t pos);
// The same for an array ("[").
size_t array_end_at(std::string_view s, size_t pos);
std::string extract_first_dict(const std::string& s);
bool extract_dict_at(const std::string& s, size_t pos, std::string& out, size_t* end);
bool extract_array_at(const std::string& s, size_t pos, std::string& out);

// The dictionary's own entries whose values are references: key (decoded, without its slash)
// to object number; the last of a repeated key wins.
std::map<std::string, int> parse_resource_refs(const std::string& text);

}  // namespace KorExtract
