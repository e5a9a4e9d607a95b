// Glyph sequences of any numbers (NaN, infinities, huge and degenerate matrices) through
// grouping, finishing and page text: no crash, no undefined behaviour, no runaway loop.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "extract/text_extractor.h"

namespace {

// Mostly small coordinates so that glyphs meet on lines; sometimes raw bit patterns.
float pick_float(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return static_cast<float>(in.ConsumeIntegralInRange<int>(-64, 64)) / 4;
  return in.ConsumeFloatingPoint<float>();
}

int pick_code_point(FuzzedDataProvider& in) {
  static const int kCodes[] = {'a', ' ', '-', 0x2022, 0x05D0, 0x05D1, 0x0627, 0x0661,
                               '1', 0x4E2D, 0x202E, 0x202B, 0x202C, 0x2028, -1, 0};
  if (in.ConsumeBool()) return kCodes[in.ConsumeIntegralInRange<size_t>(0, 15)];
  return in.ConsumeIntegral<int>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  KorExtract::KorTextExtractor extractor;
  extractor.begin_page(600, 800);
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
        extractor.hint_new_text_obj();
        break;
      case 1: {
        const KorExtract::KorPage page = extractor.finish_page();
        (void)extractor.get_text(page);
        break;
      }
      default: {
        const int unicode = pick_code_point(in);
        const float advance = pick_float(in);
        float matrix[6];
        for (float& m : matrix) m = pick_float(in);
        const float font_size = pick_float(in);
        const int wmode = in.ConsumeIntegralInRange<int>(0, 1);
        const int bidi = in.ConsumeIntegralInRange<int>(-1, 3);
        const bool starts_glyph = in.ConsumeBool();
        extractor.add_char(unicode, advance, matrix, "F", font_size, 0, false, false, false,
                           false, wmode, 0.8f, -0.2f, bidi, starts_glyph);
        break;
      }
    }
  }
  const KorExtract::KorPage page = extractor.finish_page();
  (void)extractor.get_text(page);
  return 0;
}
