/*
 * Approximates glyph widths and ascent and descent for fonts without usable metrics. Families are
 * chosen by substring matches on the lower-cased base name after the subset prefix is stripped.
 * Width lookup tests Courier, then Times, then Symbol or ZapfDingbats, and otherwise falls back to
 * a fixed table. Vertical metrics scan a short family list and keep a default when nothing
 * matches.
 */
#include "fonts/standard_font_metrics.h"

#include <string>

#include "fonts/font_subset_prefix.h"
#include "pdf/dict_text.h"

namespace KorExtract {
namespace {

// Helvetica-like widths of codes 32..126; the rest of the table is fixed (see below).
constexpr float kPrintableWidths[95] = {
    0.278f, 0.278f, 0.355f, 0.556f, 0.556f, 0.889f, 0.667f, 0.191f,  // 32
    0.333f, 0.333f, 0.389f, 0.584f, 0.278f, 0.333f, 0.278f, 0.278f,  // 40
    0.556f, 0.556f, 0.556f, 0.556f, 0.556f, 0.556f, 0.556f, 0.556f,  // 48
    0.556f, 0.556f, 0.278f, 0.278f, 0.584f, 0.584f, 0.584f, 0.556f,  // 56
    0.730f, 0.667f, 0.667f, 0.722f, 0.722f, 0.667f, 0.611f, 0.778f,  // 64
    0.722f, 0.278f, 0.500f, 0.667f, 0.556f, 0.833f, 0.722f, 0.778f,  // 72
    0.667f, 0.778f, 0.722f, 0.667f, 0.611f, 0.722f, 0.667f, 0.944f,  // 80
    0.667f, 0.667f, 0.611f, 0.278f, 0.278f, 0.278f, 0.469f, 0.556f,  // 88
    0.222f, 0.556f, 0.556f, 0.500f, 0.556f, 0.556f, 0.278f, 0.556f,  // 96
    0.556f, 0.222f, 0.222f, 0.500f, 0.222f, 0.833f, 0.556f, 0.556f,  // 104
    0.556f, 0.556f, 0.333f, 0.500f, 0.278f, 0.556f, 0.500f, 0.722f,  // 112
    0.500f, 0.500f, 0.500f, 0.334f, 0.260f, 0.334f, 0.584f,          // 120
};

// Lower-casing lets every later substring test ignore case, so "Times-Bold" and "times-bold" give
// one key.
std::string family_key(const char* name, size_t length) {
  return to_lower_copy(strip_font_subset_prefix(std::string(name, length)));
}

bool contains(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

float times_width(unsigned int code) {
  if (code < 60) {
    switch (code) {
      case 32: case 39: case 44: case 46: case 58: case 59: return 0.25f;
      case 33: return 0.333f;
      default: return 0.5f;
    }
  }
  switch (code) {
    case 'I': return 0.333f;
    case 'M': return 0.889f;
    case 'W': return 0.944f;
    case 'i': case 'l': return 0.278f;
    case 'm': return 0.778f;
    case 'w': return 0.722f;
    default: break;
  }
  if (code >= 'A' && code <= 'Z') return 0.667f;
  if (code >= 'a' && code <= 'z') return 0.444f;
  return 0.5f;
}

// Codes 128..255 are 0: the upper half of a simple font's encoding varies too much to guess.
float table_width(unsigned int code) {
  // Code 65 ('A') reads index 33, since the table starts at code 32.
  if (code >= 32 && code <= 126) return kPrintableWidths[code - 32];
  // Control codes and 127 get one fixed width.
  if (code < 32 || code == 127) return 0.278f;
  return 0.0f;
}

}  // namespace

float standard_font_glyph_width(const char* name, size_t length, unsigned int code) {
  const std::string n = family_key(name, length);
  // Courier is tested first and is monospaced, so every code, above 255 included, gets one width.
  // A name containing both "courier" and "times" counts as Courier.
  if (contains(n, "courier")) return 0.6f;
  const bool times = contains(n, "times");
  const bool symbolic = contains(n, "symbol") || contains(n, "zapfdingbats");
  // Codes of 256 and above get a flat width before any per-code table is consulted.
  if (code >= 256) return times || symbolic ? 0.5f : 0.55f;
  if (times) return times_width(code);
  if (symbolic) return 0.5f;
  return table_width(code);
}

KorFontVerticalMetrics standard_font_vertical_metrics(const char* name, size_t length) {
  struct Family {
    const char* word1;
    const char* word2;
    float ascent;
    float descent;
  };
  static constexpr Family kFamilies[] = {
      {"courier", "nimbusmono", 0.629f, -0.157f},
      {"times", "nimbusroman", 0.683f, -0.217f},
      {"symbol", "standardsymbols", 0.692f, -0.241f},
      {"zapfdingbats", "dingbats", 0.820f, -0.143f},
  };
  const std::string n = family_key(name, length);
  KorFontVerticalMetrics vm;
  vm.ascent = 0.718f;
  vm.descent = -0.207f;
  // The first matching family wins; a name matching none keeps the default set above.
  for (const Family& f : kFamilies) {
    if (contains(n, f.word1) || contains(n, f.word2)) {
      vm.ascent = f.ascent;
      vm.descent = f.descent;
      break;
    }
  }
  return vm;
}

}  // namespace KorExtract
