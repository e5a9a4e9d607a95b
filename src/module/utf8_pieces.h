// A long text made of pieces (one per page) that becomes one Python str without being joined
// first: a joined copy and the decoder's own buffers would be most of get_all_dicts_json's
// peak memory. The pieces are measured where they are made, on the worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace KorExtract {

struct Utf8Piece {
  std::string text;
  // The bytes instead of text when something else holds them for the call (a PieceStore).
  std::string_view stored;
  size_t code_points = 0;
  // The largest code point above U+007F, 0 for ASCII: it only decides the str's storage width.
  uint32_t max_code_point = 0;
  // Strict UTF-8 as Python decodes it: no surrogates, no overlong forms, nothing past U+10FFFF.
  bool valid = true;

  std::string_view bytes() const {
    return stored.data() != nullptr ? stored : std::string_view(text);
  }
};

Utf8Piece measure_utf8(std::string text);
// The same measures of bytes held elsewhere, which must outlive the piece.
Utf8Piece measure_stored_utf8(std::string_view stored);

// Writes the code points of text, which must be valid, from out on; returns the end.
uint8_t* decode_utf8(std::string_view text, uint8_t* out);
uint16_t* decode_utf8(std::string_view text, uint16_t* out);
uint32_t* decode_utf8(std::string_view text, uint32_t* out);

}  // namespace KorExtract
