/*
 * Recovers Unicode values for the codes a code-to-Unicode map lacks, from the font's program.
 * build_unicode_map_from_font_program resolves the descriptor and base name, and for Type0 fonts
 * the CID-to-glyph mapping. It then opens the program and hands the face to
 * fill_missing_codes_from_face. That function turns each code into a glyph and values it from a
 * glyph-to-Unicode table built over all charmaps and glyph names, then from the glyph's name.
 * Later tries are apply_heuristic_vni_tcvn3, shape recognition and finally g<index> digits. Only
 * codes is_missing reports are written, so values already in the map are kept.
 */
#include "fonts/font_program_unicode.h"

#include <algorithm>

#include "cmap/glyph_names.h"
#include "fonts/base_encodings.h"
#include "fonts/font_dict.h"
#include "fonts/font_limits.h"
#include "fonts/font_objects.h"
#include "fonts/font_program_face.h"
#include "fonts/font_program_glyphs.h"
#include "fonts/font_streams.h"
#include "fonts/glyph_shape_readings.h"
#include "fonts/glyph_shape_recognizer.h"
#include "pdf/dict_text.h"

namespace KorExtract {
namespace {

constexpr int kMaxCodePoint = 0x10FFFF;
constexpr int kReplacement = 0xFFFD;

bool has_glyph_names(FT_Face face) { return (face->face_flags & FT_FACE_FLAG_GLYPH_NAMES) != 0; }

int charmap_count(FT_Face face) { return std::min(face->num_charmaps, kMaxCharmapsPerFace); }

// Missing means: no entry, an empty value, or a single 0 or U+FFFD. {0x41} and {0xFFFD, 0x41} both
// count as present.
bool is_missing(const CodeToUnicodeMap& map, int code) {
  const auto it = map.find(code);
  if (it == map.end() || it->second.empty()) return true;
  return it->second.size() == 1 && (it->second[0] == 0 || it->second[0] == kReplacement);
}

// Usable means in 1..0x10FFFF, not U+FFFD, and not a C0 control other than tab, LF or CR. So 0x07
// is rejected, while 0x0A and 0x7F pass.
bool is_usable(int v) {
  if (v < 1 || v > kMaxCodePoint || v == kReplacement) return false;
  return v >= 32 || v == 9 || v == 10 || v == 13;
}

bool is_adobe_encoding(FT_Encoding e) {
  return e == FT_ENCODING_ADOBE_STANDARD || e == FT_ENCODING_ADOBE_EXPERT ||
         e == FT_ENCODING_ADOBE_CUSTOM || e == FT_ENCODING_ADOBE_LATIN_1;
}

// The program's own encoding: the codes of its Adobe charmap, each valued by its glyph. A code
// that /Differences names draws the glyph of that name instead. `encoded`, when given, gets
// 256 flags, true at the codes the encoding gives a glyph, if the program has one.
void fill_from_builtin_encoding(FT_Face face, const GlyphUnicodeTable& table,
                                const std::map<int, std::string>& differences,
                                CodeToUnicodeMap& map, std::vector<bool>* encoded) {
  FT_CharMap builtin = nullptr;
  // The first Adobe charmap in face order is the one used.
  for (int i = 0; i < charmap_count(face) && builtin == nullptr; ++i) {
    const FT_CharMap cmap = face->charmaps[i];
    if (cmap != nullptr && is_adobe_encoding(cmap->encoding)) builtin = cmap;
  }
  if (builtin == nullptr) return;
  const FT_CharMap remembered = face->charmap;
  if (FT_Set_Charmap(face, builtin) != 0) return;
  // `encoded` is reset only once a built-in table is selected; with none, the caller's vector is
  // left untouched.
  if (encoded != nullptr) encoded->assign(256, false);
  for (int c = 0; c < 256; ++c) {
    const FT_UInt g = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
    if (g == 0) continue;
    // Flagged before the missing and /Differences checks, so the flags record every code the
    // encoding reaches, even ones already valued.
    if (encoded != nullptr) (*encoded)[static_cast<size_t>(c)] = true;
    // A code that /Differences names draws another glyph, which the main loop values through that
    // name.
    if (!is_missing(map, c) || differences.count(c) != 0) continue;
    const auto found = table.find(g);
    int v = found == table.end() ? 0 : found->second;
    // When the table gives nothing usable, the glyph's own name is read as a character.
    if (!is_usable(v) && has_glyph_names(face)) {
      char name[256] = {};
      if (FT_Get_Glyph_Name(face, g, name, sizeof name) == 0) {
        // Terminated again in case FreeType truncated a long name.
        name[sizeof name - 1] = '\0';
        v = glyph_name_to_unicode(name);
      }
    }
    if (is_usable(v)) map[c] = {v};
  }
  if (remembered != nullptr && remembered != face->charmap) FT_Set_Charmap(face, remembered);
}

}  // namespace

FontProgramCodes composite_font_codes(KorPdfDocument& doc, const KorPdfObject& font) {
  FontProgramCodes codes;
  // `none` makes fill_missing_codes_from_face do nothing, which is the result for a font without a
  // resolvable descendant.
  codes.kind = FontProgramCodes::Kind::none;
  KorPdfObject descendant;
  if (!doc.resolve_type0_descendant_font(font, descendant)) return codes;
  // /Identity and an absent entry both mean identity, and a reference means a table stream. Any
  // other name, such as /Foo, leaves the kind as none.
  const std::string name = find_name_after_key(descendant.dict, "/CIDToGIDMap");
  const int id = KorPdfDocument::parse_ref_id_after_key(descendant.dict, "/CIDToGIDMap");
  if (name == "Identity") {
    codes.kind = FontProgramCodes::Kind::identity;
  } else if (id > 0) {
    const auto stream_held = doc.read_shared_obj(id);
    const KorPdfObject& stream = *stream_held;
    if (stream.has_stream && !stream.stream.empty()) {
      const std::vector<uint8_t> bytes = font_stream_content(doc, stream);
      // Two bytes per glyph index, big-endian; a trailing odd byte is ignored.
      const size_t entries = std::min(bytes.size() / 2, kMaxCompositeFontCodes);
      // An empty or one-byte stream leaves the kind as none.
      if (entries > 0) {
        codes.kind = FontProgramCodes::Kind::table;
        codes.cid_to_gid.reserve(entries);
        for (size_t i = 0; i < entries; ++i) {
          // The bytes 0x01 0x2C give glyph 300.
          codes.cid_to_gid.push_back(static_cast<uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]));
        }
      }
    }
  } else if (name.empty()) {
    codes.kind = FontProgramCodes::Kind::identity;
  }
  return codes;
}

int charmap_character(FT_Face face, FT_ULong code) {
  const FT_CharMap cmap = face->charmap;
  // Codes of a Macintosh Roman table are Mac OS Roman bytes and are converted; every other table's
  // codes are taken as code points.
  if (cmap != nullptr && cmap->platform_id == 1 && cmap->encoding_id == 0) {
    return mac_os_roman_unicode(static_cast<int>(code));
  }
  return static_cast<int>(code);
}

void map_glyphs_from_charmaps(FT_Face face, GlyphUnicodeTable& table) {
  FT_UInt g = 0;
  // Codes come in ascending order: past the last code point nothing more can be recorded, and
  // a hostile charmap may map every 32-bit code.
  for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0; c = FT_Get_Next_Char(face, c, &g)) {
    if (c > static_cast<FT_ULong>(kMaxCodePoint)) break;
    const int u = charmap_character(face, c);
    // emplace keeps the first value seen for a glyph. The Unicode charmap, walked first, therefore
    // outranks later tables, and charmap values outrank names.
    if (u >= 1) table.emplace(g, u);
  }
  if (!has_glyph_names(face)) return;
  for (FT_Long i = 0; i < face->num_glyphs; ++i) {
    const FT_UInt glyph = static_cast<FT_UInt>(i);
    if (table.count(glyph) != 0) continue;
    char name[64] = {};
    if (FT_Get_Glyph_Name(face, glyph, name, sizeof name) != 0) continue;
    name[sizeof name - 1] = '\0';
    // Ligature names (several characters) and glyph-index names are read per code later.
    if (glyph_index_name_value(name) >= 0) continue;
    const std::vector<int> values = glyph_name_to_code_points(name);
    // Only names that give exactly one code point are recorded here.
    if (values.size() == 1) table.emplace(glyph, values.front());
  }
}

GlyphUnicodeTable build_glyph_unicode_table(FT_Face face) {
  GlyphUnicodeTable table;
  const FT_CharMap original = face->charmap;
  // The Unicode charmap is walked first so that its values take precedence.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 && face->charmap != nullptr) {
    map_glyphs_from_charmaps(face, table);
  }
  for (int i = 0; i < charmap_count(face); ++i) {
    const FT_CharMap cmap = face->charmaps[i];
    if (cmap == nullptr || cmap == face->charmap) continue;
    if (FT_Set_Charmap(face, cmap) == 0 && face->charmap != nullptr) {
      map_glyphs_from_charmaps(face, table);
    }
  }
  // The caller's charmap is selected again so that the face's state is unchanged for later glyph
  // lookups.
  if (original != nullptr && original != face->charmap) FT_Set_Charmap(face, original);
  return table;
}

void fill_missing_codes_from_face(FT_Face face, const FontProgramCodes& codes,
                                  const std::map<int, std::string>& differences,
                                  const std::string& base_name, CodeToUnicodeMap& map,
                                  GlyphShapeReader* shapes, ProgramCodeFlags* flags) {
  using Kind = FontProgramCodes::Kind;
  if (face == nullptr || codes.kind == Kind::none) return;
  const GlyphUnicodeTable table = build_glyph_unicode_table(face);
  // The built-in encoding is applied before the main loop, so the codes it fills are skipped there
  // as no longer missing.
  if (codes.kind == Kind::simple && codes.builtin_encoding) {
    fill_from_builtin_encoding(face, table, differences, map,
                               flags != nullptr ? &flags->encoded_codes : nullptr);
  }
  std::vector<bool>* glyph_codes = flags != nullptr ? &flags->glyph_codes : nullptr;

  // Codes walked: 256 for a simple font, 65,536 CIDs for identity, and the table's length for a
  // CIDToGIDMap stream.
  int code_end = 256;
  if (codes.kind == Kind::identity) code_end = static_cast<int>(kMaxCompositeFontCodes);
  if (codes.kind == Kind::table) code_end = static_cast<int>(codes.cid_to_gid.size());

  int misses = 0;
  for (int c = 0; c < code_end; ++c) {
    FT_UInt g = 0;
    if (codes.kind == Kind::simple) {
      const auto named = differences.find(c);
      g = simple_font_glyph(face, c, named == differences.end() ? nullptr : &named->second);
    } else if (codes.kind == Kind::identity) {
      // A CID at or past the glyph count names no glyph. When the face reports no glyphs, all
      // 65,536 are tried.
      if (face->num_glyphs > 0 && c >= face->num_glyphs) continue;
      g = static_cast<FT_UInt>(c);
    } else {
      g = codes.cid_to_gid[static_cast<size_t>(c)];
    }
    // Glyph 0 is never valued, and a code that already has a value keeps it.
    if (g == 0 || !is_missing(map, c)) continue;

    // The size check lets a shorter vector skip flagging, such as the empty one composite fonts
    // are given.
    if (glyph_codes != nullptr && c < static_cast<int>(glyph_codes->size())) {
      (*glyph_codes)[static_cast<size_t>(c)] = true;
    }

    const auto found = table.find(g);
    int v = found == table.end() ? 0 : found->second;
    int index_name = -1;  // a g<digits> name: its digits are the last resort
    if (!is_usable(v) && has_glyph_names(face)) {
      char name[256] = {};
      if (FT_Get_Glyph_Name(face, g, name, sizeof name) == 0 && name[0] != '\0') {
        name[sizeof name - 1] = '\0';
        index_name = glyph_index_name_value(name);
        const std::vector<int> values =
            index_name >= 0 ? std::vector<int>{} : glyph_name_to_code_points(name);
        // A name of several characters whose values are all usable is stored whole; a name like
        // f_i gives {0x66, 0x69}.
        if (values.size() > 1 &&
            std::all_of(values.begin(), values.end(), [](int u) { return is_usable(u); })) {
          map[c] = values;
          continue;
        }
        v = values.empty() ? 0 : values.front();
      }
    }
    // For a simple font, a g<index> /Differences name also counts when the glyph's own name was
    // not an index name.
    if (index_name < 0 && codes.kind == Kind::simple) {
      const auto named = differences.find(c);
      if (named != differences.end()) index_name = glyph_index_name_value(named->second);
    }
    // Shape recognition runs only while fewer than kMaxConsecutiveShapeMisses straight misses have
    // occurred. After 20 misses in a row, no later code in this call is tried, since only a
    // success resets the count.
    if (!is_usable(v) && !apply_heuristic_vni_tcvn3(base_name, c, v) &&
        misses < kMaxConsecutiveShapeMisses) {
      const std::vector<int> recognised =
          shapes != nullptr ? shapes->read(face, g) : run_micro_ocr_on_glyph(face, static_cast<int>(g));
      if (recognised.empty()) {
        ++misses;
      } else {
        map[c] = recognised;
        misses = 0;
        v = recognised.front();
      }
    }
    // For example, a glyph named g65 with no other value gets 65, that is U+0041.
    if (!is_usable(v) && is_missing(map, c) && is_usable(index_name)) v = index_name;
    // A value that was found but is not usable (U+FFFD, a control) still beats nothing.
    if (v < 1 || v > kMaxCodePoint) continue;
    // A value that recognition already stored is not overwritten.
    if (is_missing(map, c)) map[c] = {v};
  }
}

void build_unicode_map_from_font_program(KorPdfDocument& doc, const KorPdfObject& font,
                                         CodeToUnicodeMap& map,
                                         const std::map<int, std::string>& differences,
                                         bool builtin_encoding, ProgramCodeFlags* flags) {
  FT_Library library = thread_freetype_library();
  // Without a FreeType library for this thread, the map is left as it was.
  if (library == nullptr) return;
  const bool composite = is_type0_font(font.dict);
  FontProgramCodes codes;
  if (composite) codes = composite_font_codes(doc, font);
  // A built-in encoding applies only to simple fonts.
  codes.builtin_encoding = !composite && builtin_encoding;

  std::string descriptor;
  // A failed lookup leaves the descriptor empty, so only a substitute chosen by the base name can
  // open.
  doc.resolve_font_descriptor_dict(font, descriptor);
  const std::string base_name = font_program_base_name(doc, font);

  FontProgramFace program(doc, library, descriptor, base_name);
  if (program.face == nullptr) return;
  // A composite font's codes are glyph numbers of its own program; in a substitute's glyph
  // order they name other glyphs, so without the program they name nothing.
  if (composite && program.is_substitute()) return;
  GlyphShapeReader shapes(doc, program.source);
  // Simple fonts get 256 glyph flags and composite fonts none.
  if (flags != nullptr) flags->glyph_codes.assign(composite ? 0 : 256, false);
  fill_missing_codes_from_face(program.face, codes, differences, base_name, map, &shapes, flags);
}

}  // namespace KorExtract
