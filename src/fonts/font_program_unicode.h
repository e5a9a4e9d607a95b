// Unicode for the codes that a font's dictionaries leave without a usable value, read from
// the font program through FreeType: its character maps, its glyph names and, as last resorts,
// the legacy Vietnamese rule and the glyph-shape recogniser.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "cmap/code_to_unicode_map.h"
#include "fonts/freetype_library.h"
#include "pdf/document.h"

namespace KorExtract {

// Glyph index -> one code point.
using GlyphUnicodeTable = std::unordered_map<uint32_t, int>;

// The character a code of the face's current charmap stands for: a Macintosh Roman table's
// codes are Mac OS Roman characters, any other table's codes are taken as code points.
int charmap_character(FT_Face face, FT_ULong code);

// One charmap pass over the face's current charmap: its (code, glyph) pairs, then the glyph
// names; a glyph keeps the first value it gets.
void map_glyphs_from_charmaps(FT_Face face, GlyphUnicodeTable& table);

// The Unicode charmap first, then every other charmap in the face's order. The charmap
// current before the call is selected again when there was one.
GlyphUnicodeTable build_glyph_unicode_table(FT_Face face);

// Which codes a font tries and how a code finds its glyph.
struct FontProgramCodes {
  enum class Kind {
    simple,    // codes 0 to 255 through names and charmaps
    none,      // a composite font without a usable CID-to-glyph mapping
    identity,  // CID = glyph index, below num_glyphs
    table,     // glyph index from cid_to_gid
  };
  Kind kind = Kind::simple;
  std::vector<uint16_t> cid_to_gid;
  // A simple font whose dictionaries name no base encoding: its codes go through the
  // program's own encoding (the Adobe charmap of a Type 1 or CFF program) before anything else.
  bool builtin_encoding = false;
};

// The CID-to-glyph mapping of a composite font, read from its descendant: none without a
// descendant or with a /CIDToGIDMap name other than Identity.
FontProgramCodes composite_font_codes(KorPdfDocument& doc, const KorPdfObject& font);

class GlyphShapeReader;

// What a program tells of a simple font's codes besides their values.
struct ProgramCodeFlags {
  // True at every code (below its size) that was missing and has a glyph in the program.
  std::vector<bool> glyph_codes;
  // With builtin_encoding, when the program has an encoding of its own: 256 flags, true at
  // the codes it gives a glyph. Empty otherwise.
  std::vector<bool> encoded_codes;
};

// Fills the missing codes of `map` (no entry, [], [0] or [U+FFFD]) from the open face. The
// glyph-shape recogniser reads through `shapes` when given (shared readings, a document
// bound), else renders every glyph it is asked for. `flags`, when given, receives what the
// program tells of the codes.
void fill_missing_codes_from_face(FT_Face face, const FontProgramCodes& codes,
                                  const std::map<int, std::string>& differences,
                                  const std::string& base_name, CodeToUnicodeMap& map,
                                  GlyphShapeReader* shapes = nullptr,
                                  ProgramCodeFlags* flags = nullptr);

// Opens the font's program (embedded, else a substitute file; a composite font only its
// embedded one) and fills the missing codes.
// `differences` is code -> glyph name from /Differences; only simple fonts use it.
// `builtin_encoding` as in FontProgramCodes. `flags`, when given, is left as it is when no
// program opens; else its glyph_codes hold 256 flags (none for a composite font).
void build_unicode_map_from_font_program(KorPdfDocument& doc, const KorPdfObject& font,
                                         CodeToUnicodeMap& map,
                                         const std::map<int, std::string>& differences,
                                         bool builtin_encoding = false,
                                         ProgramCodeFlags* flags = nullptr);

}  // namespace KorExtract
