/*
 * Checks a text-insertion box's numbers before any work starts and builds the error text for
 * characters that no font covers. check_box_numbers throws std::invalid_argument with the caller's
 * label as prefix. uncovered_message only returns the text, so the caller decides how to raise it.
 * The two share nothing but the small formatting helpers.
 */
#include "insert_text/box_checks.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Korvane {
namespace {

// At most this many missing code points are spelled out; the rest become a trailing ", ...", so 20
// missing characters give 16 listed entries and the ellipsis.
constexpr size_t kListedCharacters = 16;

// The code point as UTF-8; nothing for one that has no UTF-8 form or is a control character.
std::string printable(uint32_t c) {
  std::string out;
  // Control characters, surrogate halves and values past U+10FFFF get no shown form, so the
  // message gives only their U+ code.
  if (c < 0x20 || c == 0x7F || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Shortest form, whatever the process locale.
std::string number_text(float value) {
  char text[64];
  // std::to_chars gives the shortest text that reads back as the same float, so 0.1f prints as 0.1
  // and a locale's decimal comma never appears.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

void check_box_numbers(const KorInsertTextTask& task, const std::string& label) {
  const float size = task.size;
  const float x0 = task.rect[0], y0 = task.rect[1], x1 = task.rect[2], y1 = task.rect[3];
  // The rectangle is checked before the size, so a box with both faults reports its rectangle.
  for (float value : task.rect) {
    if (!std::isfinite(value)) {
      throw std::invalid_argument(label + ": its rectangle holds a number that is not finite "
                                          "in single precision");
    }
  }
  if (!std::isfinite(size)) {
    throw std::invalid_argument(label + ": its font size is not finite in single precision");
  }
  // A size of 0 drew invisible text that extraction still returned, one character per line;
  // one below 0, text mirrored outside the box.
  if (!(size > 0)) {
    throw std::invalid_argument(label + ": its font size " + number_text(size) +
                                " is not above 0");
  }
  const float w = x1 - x0, h = y1 - y0;
  // Finite inputs can still overflow here: a size of 3e38 with a width of 10 gives size * w =
  // infinity, which the loop below refuses.
  const float derived[] = {size,          x0,          y0,           x1,
                           y1,            w,           h,            size * w,
                           size * 0.8f,   y0 + size * 0.8f,          size * 1.2f,
                           y1 + size * 1.2f,           size * 0.03f};
  for (float value : derived) {
    if (!std::isfinite(value)) {
      throw std::invalid_argument(label +
                                  ": its font size and rectangle give numbers that are not "
                                  "finite (size " + number_text(task.size) + ")");
    }
  }
}

std::string uncovered_message(const std::string& label, const std::vector<uint32_t>& missing) {
  if (missing.empty()) return label + ": no one font covers all its characters";
  std::string text = label + ": no font covers the characters ";
  for (size_t i = 0; i < missing.size() && i < kListedCharacters; ++i) {
    char code[16];
    // %04X pads to four digits but widens past 0xFFFF, so U+1F600 keeps all five digits; the
    // 16-byte buffer holds the longest, U+FFFFFFFF.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing[i]));
    if (i > 0) text += ", ";
    text += code;
    const std::string shown = printable(missing[i]);
    if (!shown.empty()) text += " (" + shown + ")";
  }
  if (missing.size() > kListedCharacters) text += ", ...";
  return text;
}

}  // namespace Korvane
