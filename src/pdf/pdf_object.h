// One indirect object held as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KorExtract {

struct KorPdfObject {
  int num = 0;
  int gen = 0;
  std::string dict;              // the object's dictionary with its << >> delimiters
  std::string body;              // the text between "obj" and "endobj"
  std::vector<uint8_t> stream;   // raw, still encoded stream bytes
  bool has_stream = false;

  // An empty object stands for a missing one and is never cached.
  bool empty() const;
};

}  // namespace KorExtract
