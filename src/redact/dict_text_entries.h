// Entries of dictionary text that redaction reads and cuts, on the value reader: an entry's
// value by key, and the replacement text of marked content.
#pragma once

#include <string>

namespace korvane {

// The value of dict's own entry key (no slash): the object it names, or its text when written
// in place. found is false when dict has no such entry with a value.
struct DictTextValue {
  bool found = false;
  int ref = 0;  // above 0: the value is a reference to this object
  std::string text;
};
DictTextValue dict_text_value(const std::string& dict, const std::string& key);

// Replacement text of marked content: the entries /ActualText, /Alt and /E, whose values may be
// references.
bool is_replacement_text_key(const std::string& key);
// Whether raw may hold such an entry; a cheap test before any parse.
bool may_hold_replacement_text(const std::string& raw);
// The dictionary text without its top-level replacement-text entries; unchanged when it has
// none.
std::string without_replacement_text(const std::string& raw);

}  // namespace korvane
