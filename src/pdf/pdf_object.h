// One indirect object held as text.
#pragma once

#include <cstddef>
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
  // Where body and the stream data begin in the file's bytes, as the reader found them; kNowhere
  // for an object that is not read from the file's own bytes (from an object stream).
  static constexpr size_t kNowhere = static_cast<size_t>(-1);
  size_t body_offset = kNowhere;
  size_t stream_offset = kNowhere;
  // The stream data is followed by its "endstream" keyword. Without it, readers that look for
  // the keyword to end the data run on into whatever bytes come next.
  bool stream_closed = false;

  // An empty object stands for a missing one and is never cached.
  bool empty() const;
};

}  // namespace KorExtract
