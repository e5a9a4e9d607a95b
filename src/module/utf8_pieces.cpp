#include "module/utf8_pieces.h"

#include <cstring>
#include <utility>

namespace KorExtract {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the sequence starting at text[i] and its code point, or 0 for bytes that are not
// valid UTF-8 there.
size_t next_code_point(std::string_view text, size_t i, uint32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const size_t left = text.size() - i;
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (left < 2 || !is_continuation(byte(1))) return 0;
    cp = ((lead & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !is_continuation(byte(1)) || !is_continuation(byte(2))) return 0;
    // E0 below A0 is overlong; ED from A0 on is a surrogate.
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;
    if (lead == 0xED && byte(1) >= 0xA0) return 0;
    cp = ((lead & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !is_continuation(byte(1)) || !is_continuation(byte(2)) ||
        !is_continuation(byte(3))) {
      return 0;
    }
    // F0 below 90 is overlong; F4 from 90 on is past U+10FFFF.
    if (lead == 0xF0 && byte(1) < 0x90) return 0;
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;
    cp = ((lead & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
         (byte(3) & 0x3Fu);
    return 4;
  }
  return 0;
}

// Bytes from i on up to the first one that is not ASCII, eight at a time: the page texts are
// nearly all ASCII, and the byte-wise path made the decoding the longest step on one thread.
size_t ascii_run_end(std::string_view text, size_t i) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  while (i + 8 <= text.size()) {
    uint64_t block = 0;
    std::memcpy(&block, text.data() + i, 8);
    if ((block & kHighBits) != 0) break;
    i += 8;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

template <typename Unit>
Unit* decode_into(std::string_view text, Unit* out) {
  size_t i = 0;
  uint32_t cp = 0;
  while (i < text.size()) {
    const size_t ascii_end = ascii_run_end(text, i);
    for (; i < ascii_end; ++i) *out++ = static_cast<unsigned char>(text[i]);
    if (i == text.size()) break;
    const size_t length = next_code_point(text, i, cp);
    if (length == 0) break;  // not reached for measured-valid text
    *out++ = static_cast<Unit>(cp);
    i += length;
  }
  return out;
}

void measure(Utf8Piece& piece) {
  const std::string_view view = piece.bytes();
  size_t i = 0;
  uint32_t cp = 0;
  while (i < view.size()) {
    const size_t ascii_end = ascii_run_end(view, i);
    piece.code_points += ascii_end - i;
    i = ascii_end;
    if (i == view.size()) break;
    const size_t length = next_code_point(view, i, cp);
    if (length == 0) {
      piece.valid = false;
      return;
    }
    ++piece.code_points;
    if (cp > piece.max_code_point) piece.max_code_point = cp;
    i += length;
  }
}

}  // namespace

Utf8Piece measure_utf8(std::string text) {
  Utf8Piece piece;
  piece.text = std::move(text);
  measure(piece);
  return piece;
}

Utf8Piece measure_stored_utf8(std::string_view stored) {
  Utf8Piece piece;
  piece.stored = stored;
  measure(piece);
  return piece;
}

uint8_t* decode_utf8(std::string_view text, uint8_t* out) { return decode_into(text, out); }
uint16_t* decode_utf8(std::string_view text, uint16_t* out) { return decode_into(text, out); }
uint32_t* decode_utf8(std::string_view text, uint32_t* out) { return decode_into(text, out); }

}  // namespace KorExtract
