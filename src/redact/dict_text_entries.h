// The top-level entries of a dictionary's text, such as a marked-content property list, read
// with the rewriter's tokens.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "redact/content_tokens.h"

namespace korvane {

// One entry whose key is a name.
struct DictTextEntry {
  const Token& key;
  Token* value;      // null when nothing after the key reads as a value
  size_t key_start;  // the key's slash
  // Past the value, and past "G R" when the value is the number of a reference; where the key
  // ended when there is no value.
  size_t value_end;
  bool reference;  // the value is an object number followed by "G R"
};

// Calls visit with each entry of dict, the text of one dictionary from "<<" to ">>", in order;
// never when dict is no such text. A byte that starts no value is stepped over, and a key that
// is no name is passed by.
void for_each_dict_text_entry(const std::string& dict,
                              const std::function<void(DictTextEntry&)>& visit);

// The value of dict's own entry key (no slash): the object it names, or its text when written
// in place (a dictionary's from its "<<", any other from after the key). found is false when
// dict has no such entry with a value.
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
