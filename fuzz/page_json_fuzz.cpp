// Extracted pages of any values (font names of arbitrary bytes, any float bit patterns, any
// code points): the direct JSON writer must give the library dump's text or its error, and
// the plain text must not fail.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "module/page_json.h"
#include "module/page_text.h"

namespace {

// Caps keep each input's page small; a page may have no blocks, but every block gets at least one
// line and every line at least one character.
constexpr int kMaxBlocks = 8;
constexpr int kMaxLines = 8;
constexpr int kMaxChars = 32;

// Copies 32 consumed bits into a float, so NaNs, infinities, subnormals and negative zero all
// reach the writers; once the input runs out, the provider yields 0 and this gives 0.0f.
float any_float(FuzzedDataProvider& in) {
  const uint32_t bits = in.ConsumeIntegral<uint32_t>();
  float f;
  static_assert(sizeof f == sizeof bits);
  __builtin_memcpy(&f, &bits, sizeof f);
  return f;
}

KorExtract::Rect any_rect(FuzzedDataProvider& in) {
  return {any_float(in), any_float(in), any_float(in), any_float(in)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  ExtractedPage page;
  page.geometry.media_box = any_rect(in);
  // The crop box either equals the media box exactly or is drawn independently.
  page.geometry.crop_box = in.ConsumeBool() ? page.geometry.media_box : any_rect(in);
  page.geometry.rotate = in.ConsumeIntegral<int32_t>();
  const int blocks = in.ConsumeIntegralInRange(0, kMaxBlocks);
  for (int b = 0; b < blocks; ++b) {
    KorExtract::KorBlock block;
    block.type = in.ConsumeIntegralInRange(0, 2);
    block.bbox = any_rect(in);
    const int lines = in.ConsumeIntegralInRange(1, kMaxLines);
    for (int l = 0; l < lines; ++l) {
      KorExtract::KorLine line;
      line.bbox = any_rect(in);
      line.dir[0] = any_float(in);
      line.dir[1] = any_float(in);
      line.wmode = in.ConsumeIntegralInRange(0, 1);
      line.join_next = in.ConsumeBool();
      const int chars = in.ConsumeIntegralInRange(1, kMaxChars);
      for (int i = 0; i < chars; ++i) {
        KorExtract::KorChar c;
        // Half the time the code point is ASCII or just past it (0..0x80); otherwise any int32,
        // negatives and values past the Unicode range included.
        c.unicode = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 0x80)
                                     : in.ConsumeIntegral<int32_t>();
        c.bidi = in.ConsumeIntegral<int32_t>();
        c.origin[0] = any_float(in);
        c.origin[1] = any_float(in);
        for (float& q : c.quad) q = any_float(in);
        c.size = any_float(in);
        c.color = in.ConsumeIntegral<uint32_t>();
        c.is_bold = in.ConsumeBool();
        c.is_italic = in.ConsumeBool();
        c.is_serif = in.ConsumeBool();
        c.is_monospace = in.ConsumeBool();
        c.synthetic = in.ConsumeBool();
        // The font stays at its default unless chosen, then up to 16 arbitrary bytes.
        if (in.ConsumeBool()) c.font = in.ConsumeRandomLengthString(16);
        c.ascender = any_float(in);
        c.descender = any_float(in);
        line.chars.push_back(std::move(c));
      }
      block.lines.push_back(std::move(line));
    }
    page.page.blocks.push_back(std::move(block));
  }
  // These options are read once, after the page, so both writers see the same values.
  const int index = in.ConsumeIntegral<int32_t>();
  const bool chars = in.ConsumeBool();
  const bool sort = in.ConsumeBool();

  // Only nlohmann type_error is caught; any other exception escapes and the fuzzer reports it.
  std::string tree_text, tree_error, direct_text, direct_error;
  try {
    tree_text = KorExtract::dump_page_json(KorExtract::build_page_json(page, index, chars, sort));
  } catch (const nlohmann::json::type_error& e) {
    tree_error = e.what();
  }
  try {
    direct_text = KorExtract::page_json_text(page, index, chars, sort);
  } catch (const nlohmann::json::type_error& e) {
    direct_error = e.what();
  }
  // One path throwing where the other succeeds, or with a different message, counts as a mismatch.
  if (tree_text != direct_text || tree_error != direct_error) std::abort();
  (void)KorExtract::extracted_page_plain_text(page, sort);
  return 0;
}
