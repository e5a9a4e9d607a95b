#include "extract/bidi_levels.h"

#include "fonts/mupdf_context.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/ucdn.h>
}

namespace KorExtract {

bool is_strong_rtl(int32_t code_point) {
  // Nothing below the Hebrew block is of these classes; most lines never need the table.
  if (code_point >= 0 && code_point < 0x0590) return false;
  const int bidi_class = ucdn_get_bidi_class(static_cast<uint32_t>(code_point));
  return bidi_class >= UCDN_BIDI_CLASS_R && bidi_class <= UCDN_BIDI_CLASS_RLO;
}

void on_bidi_fragment(const uint32_t* fragment, size_t length, int level, int /*script*/,
                      void* arg) {
  const auto* target = static_cast<const BidiFragmentTarget*>(arg);
  // Called from inside MuPDF: no allocation, nothing that throws, and no write outside the
  // line even if a fragment were reported beyond it.
  if (fragment < target->text) return;
  const size_t start = static_cast<size_t>(fragment - target->text);
  for (size_t i = start; i < target->count && i - start < length; ++i) {
    target->chars[i].bidi = level;
  }
}

void resolve_bidi_levels(std::vector<KorChar>& chars) {
  if (chars.empty()) return;
  std::vector<uint32_t> text;
  text.reserve(chars.size());
  for (const KorChar& ch : chars) text.push_back(static_cast<uint32_t>(ch.unicode));
  BidiFragmentTarget target{text.data(), chars.data(), chars.size()};
  run_mupdf_guarded([&](fz_context* ctx) {
    fz_bidi_direction base = FZ_BIDI_NEUTRAL;
    fz_bidi_fragment_text(ctx, target.text, target.count, &base, on_bidi_fragment, &target, 0);
  });
}

}  // namespace KorExtract
