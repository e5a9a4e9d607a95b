/*
 * Owns the FreeType and HarfBuzz objects of one loaded font and frees them in an order that never
 * leaves one reading freed memory. Moves hand over the raw pointers and null them in the source,
 * so each object is freed once.
 */
#include "insert_text/font_slot.h"

#include <utility>

#include <hb-ft.h>
#include <hb.h>

#include "insert_text/embedded_font.h"

namespace Korvane {

hb_font_t* make_shaping_font(FT_Face face) {
  FT_Set_Pixel_Sizes(face, face->units_per_EM, face->units_per_EM);
  hb_font_t* font = hb_ft_font_create(face, nullptr);
  // On failure HarfBuzz returns its empty font, and this reports that the same way as an absent
  // one: as null.
  if (font == nullptr || font == hb_font_get_empty()) return nullptr;
  hb_ft_font_set_funcs(font);
  return font;
}

FontSlot::~FontSlot() { release(); }

void FontSlot::release() {
  reset_call_state();
  // Every HarfBuzz font goes before its face, and every face before the bytes it reads.
  if (shaping_font != nullptr) hb_font_destroy(shaping_font);
  shaping_font = nullptr;
  if (face != nullptr) FT_Done_Face(face);
  face = nullptr;
}

void FontSlot::reset_call_state() {
  // The embedding face is released before embed_data, since it reads those bytes. The swap gives
  // the memory back, where clear would keep it reserved.
  if (embed_face != nullptr) FT_Done_Face(embed_face);
  embed_face = nullptr;
  std::vector<uint8_t>().swap(embed_data);
  used = false;
}

size_t FontSlot::bytes() const {
  return font_data.size() + coverage.size() + (embedded_parts ? embedded_parts->bytes() : 0);
}

FontSlot::FontSlot(FontSlot&& other) noexcept { *this = std::move(other); }

FontSlot& FontSlot::operator=(FontSlot&& other) noexcept {
  if (this == &other) return *this;
  // The old faces go before font_data is replaced, because they read its bytes. A moved-from or
  // default slot holds null pointers, so releasing it frees nothing.
  release();
  font_data = std::move(other.font_data);
  face = std::exchange(other.face, nullptr);
  shaping_font = std::exchange(other.shaping_font, nullptr);
  resource_name = std::move(other.resource_name);
  used = std::exchange(other.used, false);
  family_name = std::move(other.family_name);
  normalized_name = std::move(other.normalized_name);
  is_bold = other.is_bold;
  is_italic = other.is_italic;
  coverage = std::move(other.coverage);
  file = std::move(other.file);
  embedded_parts = std::move(other.embedded_parts);
  embed_data = std::move(other.embed_data);
  embed_face = std::exchange(other.embed_face, nullptr);
  return *this;
}

}  // namespace Korvane
