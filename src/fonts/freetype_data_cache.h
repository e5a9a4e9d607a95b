// A second, later way to complete a font's cached Unicode map from its program, through glyph
// tables that are read once per process for each program and base name. The document's part
// (load_cid_to_gid_map, fill_missing_unicode_from_freetype, patch_font_unicode_map_lazily)
// is a member of KorPdfDocument.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts/font_program_unicode.h"
#include "fonts/freetype_library.h"

namespace KorExtract {

// Glyph name -> glyph index.
using GlyphNameTable = std::unordered_map<std::string, uint32_t>;

// The glyph tables of one font program; made once, then only read.
struct CachedFreetypeData {
  std::shared_ptr<const GlyphUnicodeTable> gid_to_unicode;
  std::shared_ptr<const GlyphNameTable> glyph_name_to_gid;
};

// Process-wide, keyed by freetype_data_cache_key; entries are added or replaced, never removed.
// Look-ups take the lock shared, stores exclusive, each only around the map access.
extern std::unordered_map<uint64_t, std::shared_ptr<const CachedFreetypeData>> freetype_data_cache;
extern std::shared_mutex freetype_data_cache_lock;

// FNV-1a 64 of the program bytes, XOR the FNV-1a 64 of a non-empty base name.
uint64_t freetype_data_cache_key(const std::vector<uint8_t>& program, const std::string& base_name);

// One pass over the face's current charmap (nothing without one): its (code, glyph) pairs,
// then the glyph names, which also fill the name table.
void map_glyphs_from_charmaps(FT_Face face, GlyphUnicodeTable& gid_to_unicode,
                              GlyphNameTable& glyph_name_to_gid);

}  // namespace KorExtract
