/*
 * Turns single code points into their UTF-8 bytes. append_layout writes one to four bytes
 * depending on the size of the value. in_range keeps out zero, negative values and anything above
 * 0x10FFFF. codepoint_to_utf8 returns a new string, while append_codepoint_utf8 adds to the
 * caller's string and turns the two separators into "\n".
 */
#include "extract/utf8_text.h"

namespace KorExtract {

namespace {

// Appends the layout of cp, which the caller has checked to lie in 1..0x10FFFF.
void append_layout(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Two-byte example: for 0xE9, 0xE9 >> 6 = 3 gives 0xC3, and 0xE9 & 0x3F = 0x29 gives 0xA9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Zero is left out, so code point 0 adds no bytes.
bool in_range(uint32_t cp) { return cp >= 1 && cp <= 0x10FFFF; }

}  // namespace

std::string codepoint_to_utf8(int32_t cp) {
  std::string out;
  // A negative cp becomes a value above 0x10FFFF here, so in_range rejects it.
  const uint32_t u = static_cast<uint32_t>(cp);
  if (in_range(u)) append_layout(out, u);
  return out;
}

void append_codepoint_utf8(std::string& out, int32_t cp) {
  const uint32_t u = static_cast<uint32_t>(cp);
  // This is tested before in_range because both separators lie inside the range.
  if (u == 0x2028 || u == 0x2029) {
    out.push_back('\n');
  } else if (in_range(u)) {
    append_layout(out, u);
  }
}

}  // namespace KorExtract
