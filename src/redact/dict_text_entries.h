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

}  // namespace korvane
