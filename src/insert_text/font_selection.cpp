/*
 * Decodes UTF-8 text into code points and picks the font slot that draws a text box. Both decoders
 * step through decode_utf8_at. select_font_slot and uncovered_codepoints judge coverage only from
 * the copies in font_coverage_tables, and neither one requires a font to map line feeds or
 * carriage returns.
 */
#include "insert_text/font_selection.h"

#include <array>
#include <cctype>
#include <unordered_set>
#include <string_view>
#include <utility>

#include "insert_text/font_discovery.h"
#include "insert_text/insert_limits.h"

namespace Korvane {

// Example: C3 A9 has a two-byte lead, so value starts at 0x03, and (0x03 << 6) | 0x29 gives 0xE9,
// returning i + 2. Only the low six bits of each later byte are read.
size_t decode_utf8_at(const std::string& text, size_t i, uint32_t& value) {
  const size_t n = text.size();
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[k])); };
  const uint32_t lead = byte(i);
  size_t length = 1;
  if (lead < 0x80) {
    value = lead;
    return i + 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    value = 0;
    return i + 1;
  }
  // Since i < n, n - i cannot wrap. A lead that promises more bytes than remain returns npos,
  // which ends both decoding loops.
  if (length > n - i) return std::string::npos;
  for (size_t k = 1; k < length; ++k) value = (value << 6) | (byte(i + k) & 0x3F);
  return i + length;
}

std::vector<uint32_t> utf8_to_codepoints(const std::string& text) {
  std::vector<uint32_t> out;
  out.reserve(text.size());
  size_t i = 0;
  uint32_t value = 0;
  while (i < text.size() && (i = decode_utf8_at(text, i, value)) != std::string::npos) {
    out.push_back(value);
  }
  return out;
}

std::vector<uint32_t> distinct_codepoints(const std::string& text) {
  std::vector<uint32_t> out;
  // ASCII is tracked in a flat array to skip hashing. exchange returns the old flag, so only the
  // first sighting counts.
  std::array<bool, 128> ascii_seen{};
  std::unordered_set<uint32_t> seen;
  size_t i = 0;
  uint32_t value = 0;
  while (i < text.size() && (i = decode_utf8_at(text, i, value)) != std::string::npos) {
    const bool first = value < 128 ? !std::exchange(ascii_seen[value], true)
                                   : seen.insert(value).second;
    if (first) out.push_back(value);
  }
  return out;
}

namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

bool is_drawn(uint32_t c) { return c != 0x0A && c != 0x0D; }  // forced breaks are not

// Code points at or beyond kCoverageSize, or past this table's length, count as unmapped.
bool covers_one(const std::vector<uint8_t>& coverage, uint32_t c) {
  return c < kCoverageSize && c < coverage.size() && coverage[c] != 0;
}

bool covers(const std::vector<uint8_t>& coverage, const std::vector<uint32_t>& codepoints) {
  for (uint32_t c : codepoints) {
    if (is_drawn(c) && !covers_one(coverage, c)) return false;
  }
  return true;
}

// Either key may contain the other: key arial matches slot arialnarrow, and slot times matches key
// timesnewroman. The second kind of match holds only for slot keys longer than three characters.
bool family_matches(const std::string& slot_key, const std::string& key) {
  if (slot_key == key || slot_key.find(key) != std::string::npos) return true;
  return slot_key.size() > 3 && key.find(slot_key) != std::string::npos;
}

}  // namespace

std::string normalize_font_name(const std::string& name) {
  std::string_view rest(name);
  const size_t plus = rest.find('+');
  // A subset prefix is a '+' at index 7 or earlier in a name of at least 8 bytes, so
  // ABCDEF+Arial-BoldMT becomes Arial-BoldMT.
  if (rest.size() >= 8 && plus != std::string_view::npos && plus <= 7) rest.remove_prefix(plus + 1);
  static constexpr std::array<std::string_view, 11> kStyleSuffixes = {
      "-BoldOblique", "-BoldItalic", "-Bold", "-Oblique", "-Italic", "-BoldMT",
      "-ItalicMT",    "-RomanMT",    "MT",    "PS",       "-Roman"};
  // Only the first suffix that matches, in list order, is removed, so Arial-BoldMT loses -BoldMT
  // and keys as arial.
  for (std::string_view suffix : kStyleSuffixes) {
    if (ends_with_ignoring_case(rest, suffix)) {
      rest.remove_suffix(suffix.size());
      break;
    }
  }
  std::string key;
  for (char c : rest) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && std::isalnum(byte)) key.push_back(static_cast<char>(std::tolower(byte)));
  }
  return key;
}

FontSlot* select_font_slot(const KorInsertTextTask& task,
                           const std::vector<uint32_t>& codepoints) {
  if (codepoints.empty()) return nullptr;
  InsertionFontState& state = insertion_font_state();
  const int wanted_bold = task.bold ? 1 : 0;
  const int wanted_italic = task.italic ? 1 : 0;
  // The wanted table first, then the other three in table order.
  std::vector<std::pair<int, int>> order = {{wanted_bold, wanted_italic}};
  // For bold without italic, the order is [1][0], [0][0], [0][1], [1][1].
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < 2; ++i) {
      if (b != wanted_bold || i != wanted_italic) order.emplace_back(b, i);
    }
  }
  // Slots are scanned in table order, up to the shorter of the slot and coverage tables. The
  // returned pointer points into the slot vector itself.
  auto first_slot = [&](auto&& accept) -> FontSlot* {
    for (const auto& [b, i] : order) {
      auto& slots = state.font_slot_tables[b][i];
      const auto& coverage = state.font_coverage_tables[b][i];
      for (size_t k = 0; k < slots.size() && k < coverage.size(); ++k) {
        if (accept(slots[k]) && covers(coverage[k], codepoints)) return &slots[k];
      }
    }
    return nullptr;
  };
  const std::string key = normalize_font_name(task.font_family);
  // A family with no ASCII letters or digits gives an empty key, which skips the family pass.
  if (!key.empty()) {
    FontSlot* slot = first_slot(
        [&](const FontSlot& s) { return family_matches(s.normalized_name, key); });
    if (slot != nullptr) return slot;
  }
  return first_slot([](const FontSlot&) { return true; });
}

std::vector<uint32_t> uncovered_codepoints(const std::vector<uint32_t>& codepoints) {
  const InsertionFontState& state = insertion_font_state();
  std::vector<uint32_t> missing;
  std::unordered_set<uint32_t> seen;
  for (uint32_t c : codepoints) {
    // Undrawn code points and repeats are skipped before any table is scanned.
    if (!is_drawn(c) || !seen.insert(c).second) continue;
    bool covered = false;
    for (const auto& row : state.font_coverage_tables) {
      for (const auto& table : row) {
        for (const std::vector<uint8_t>& coverage : table) covered = covered || covers_one(coverage, c);
      }
    }
    if (!covered) missing.push_back(c);
  }
  return missing;
}

}  // namespace Korvane
