// One TrueType font loaded for shaping and embedding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

struct hb_font_t;

namespace Korvane {

struct EmbeddedFontParts;

// One font file as found on disk: the same path with another size or modification time is
// another file.
struct FontFileKey {
  std::string path;
  uintmax_t size = 0;
  int64_t modified = 0;  // file-system clock ticks
  bool operator<(const FontFileKey& o) const {
    return std::tie(path, size, modified) < std::tie(o.path, o.size, o.modified);
  }
  bool operator==(const FontFileKey& o) const {
    return path == o.path && size == o.size && modified == o.modified;
  }
};

struct FontSlot {
  std::vector<uint8_t> font_data;  // the whole file; face reads from it
  FT_Face face = nullptr;          // pixel size set to its own units per em
  hb_font_t* shaping_font = nullptr;
  std::string resource_name;       // "/" + BaseFont, set when the font is embedded
  bool used = false;               // a box of the current call chose this slot
  std::string family_name;
  std::string normalized_name;     // the key family matching compares
  bool is_bold = false;
  bool is_italic = false;
  std::vector<uint8_t> coverage;   // one entry per code point, 1 where the font maps it
  FontFileKey file;                // where the font was read from
  // Made by the first call that embeds the font, then kept with it.
  std::shared_ptr<const EmbeddedFontParts> embedded_parts;
  // State of one call: a separate copy of the font and its face, read to make the parts while
  // the page workers shape with face.
  std::vector<uint8_t> embed_data;
  FT_Face embed_face = nullptr;

  FontSlot() = default;
  ~FontSlot();
  FontSlot(const FontSlot&) = delete;
  FontSlot& operator=(const FontSlot&) = delete;
  // The byte buffers move without being copied, so the faces keep pointing at valid bytes.
  FontSlot(FontSlot&& other) noexcept;
  FontSlot& operator=(FontSlot&& other) noexcept;

  // Drops the embedding copy and clears used.
  void reset_call_state();

  // Memory the slot holds, for the bound of the fonts kept between calls.
  size_t bytes() const;

 private:
  void release();
};

// A HarfBuzz font over face, whose pixel size is set to its units per em first, so that
// HarfBuzz positions come in 1/64 font unit. Null when HarfBuzz cannot make one.
hb_font_t* make_shaping_font(FT_Face face);

}  // namespace Korvane
