/*
 * Completes a font's cached code-to-Unicode map with values read from its font program through
 * FreeType. fill_missing_unicode_from_freetype gets the program bytes and looks up glyph tables in
 * a process-wide cache keyed by the bytes and base name. On a miss it opens a face, either the
 * embedded program or a substitute found by name, and builds the tables from the face's charmaps
 * and glyph names. Each code still missing is then mapped to a glyph and takes that glyph's value:
 * through the CID-to-GID map for a composite font, or through Differences and charXX names for a
 * simple one. patch_font_unicode_map_lazily applies this to a map already in the document's cache
 * and swaps in the result.
 */
#include "fonts/freetype_data_cache.h"

#include <cstdio>
#include <mutex>

#include "cmap/glyph_names.h"
#include "fonts/code_to_unicode_maps.h"
#include "fonts/derived_value_caches.h"
#include "fonts/font_dict.h"
#include "fonts/font_limits.h"
#include "fonts/font_objects.h"
#include "fonts/font_program_face.h"
#include "fonts/font_streams.h"
#include "pdf/dict_text.h"

namespace KorExtract {

std::unordered_map<uint64_t, std::shared_ptr<const CachedFreetypeData>> freetype_data_cache;
std::shared_mutex freetype_data_cache_lock;

namespace {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr int kMaxCodePoint = 0x10FFFF;
constexpr int kReplacement = 0xFFFD;

uint64_t fnv1a(const uint8_t* bytes, size_t size) {
  uint64_t h = kFnvOffsetBasis;
  for (size_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= kFnvPrime;
  }
  return h;
}

// Unlike the build-time stage, [0] counts as present here.
bool is_missing(const CodeToUnicodeMap& map, int code) {
  // A code is missing when it is absent, maps to an empty sequence or starts with U+FFFD; only
  // such codes are filled below, so values already present are never replaced.
  const auto it = map.find(code);
  return it == map.end() || it->second.empty() || it->second.front() == kReplacement;
}

// Only the first program key that is present counts, as when the face is opened for widths.
std::vector<uint8_t> program_bytes(KorPdfDocument& doc, const std::string& descriptor) {
  if (descriptor.empty()) return {};
  for (const char* key : {"/FontFile2", "/FontFile", "/FontFile3"}) {
    const int id = KorPdfDocument::parse_ref_id_after_key(descriptor, key);
    if (id <= 0) continue;
    const auto stream_held = doc.read_shared_obj(id);
    const KorPdfObject& stream = *stream_held;
    if (stream.has_stream && !stream.stream.empty()) return font_stream_content(doc, stream);
    // A referenced object without stream data ends the search with no bytes; the later keys are
    // not tried.
    return {};
  }
  return {};
}

// Owns one FreeType face: the embedded program opened from memory, else a substitute found by base
// name; the face is closed when this goes out of scope. FreeType reads a memory face from the
// caller's buffer, so `program` must outlive the object.
class OpenedFace {
 public:
  OpenedFace(FT_Library library, const std::vector<uint8_t>& program, const std::string& base) {
    if (!program.empty() && FT_New_Memory_Face(library, program.data(),
                                               static_cast<FT_Long>(program.size()), 0, &face) != 0) {
      // Cleared so that a failed open falls through to the substitute below.
      face = nullptr;
    }
    if (face == nullptr) face = open_substitute_face(library, base);
  }
  ~OpenedFace() {
    if (face != nullptr) FT_Done_Face(face);
  }
  OpenedFace(const OpenedFace&) = delete;
  OpenedFace& operator=(const OpenedFace&) = delete;
  FT_Face face = nullptr;
};

// Builds both tables from the face's charmaps, Unicode first. Each pass only adds glyphs not yet
// mapped, so a glyph reached from both the Unicode charmap and another charmap keeps its
// Unicode-charmap value.
std::shared_ptr<const CachedFreetypeData> build_glyph_tables(FT_Face face) {
  GlyphUnicodeTable gid_to_unicode;
  GlyphNameTable names;
  const FT_CharMap original = face->charmap;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    map_glyphs_from_charmaps(face, gid_to_unicode, names);
  }
  for (int i = 0; i < face->num_charmaps && i < kMaxCharmapsPerFace; ++i) {
    const FT_CharMap cmap = face->charmaps[i];
    if (cmap == nullptr || cmap == face->charmap) continue;
    if (FT_Set_Charmap(face, cmap) == 0) map_glyphs_from_charmaps(face, gid_to_unicode, names);
  }
  // Leaves the face on the charmap it had before.
  if (original != nullptr && original != face->charmap) FT_Set_Charmap(face, original);
  auto data = std::make_shared<CachedFreetypeData>();
  data->gid_to_unicode = std::make_shared<const GlyphUnicodeTable>(std::move(gid_to_unicode));
  data->glyph_name_to_gid = std::make_shared<const GlyphNameTable>(std::move(names));
  return data;
}

std::shared_ptr<const CachedFreetypeData> find_cached_tables(uint64_t key) {
  std::shared_lock<std::shared_mutex> lock(freetype_data_cache_lock);
  const auto it = freetype_data_cache.find(key);
  return it == freetype_data_cache.end() ? nullptr : it->second;
}

void store_cached_tables(uint64_t key, std::shared_ptr<const CachedFreetypeData> data) {
  std::unique_lock<std::shared_mutex> lock(freetype_data_cache_lock);
  // Replaces any entry already stored, so when two threads build one key, the later store stays.
  freetype_data_cache[key] = std::move(data);
}

}  // namespace

uint64_t freetype_data_cache_key(const std::vector<uint8_t>& program, const std::string& base_name) {
  uint64_t key = fnv1a(program.data(), program.size());
  if (!base_name.empty()) {
    key ^= fnv1a(reinterpret_cast<const uint8_t*>(base_name.data()), base_name.size());
  }
  return key;
}

void map_glyphs_from_charmaps(FT_Face face, GlyphUnicodeTable& gid_to_unicode,
                              GlyphNameTable& glyph_name_to_gid) {
  if (face->charmap == nullptr) return;
  FT_UInt g = 0;
  // Codes come in ascending order; a hostile charmap may map every 32-bit code.
  for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0; c = FT_Get_Next_Char(face, c, &g)) {
    // Codes ascend, so the first code past U+10FFFF ends the walk: at most 0x110000 codes are
    // visited, whatever the charmap holds.
    if (c > static_cast<FT_ULong>(kMaxCodePoint)) break;
    const int u = charmap_character(face, c);
    // emplace keeps the first value: a glyph reached by several codes keeps the value from the
    // lowest code, and values from an earlier charmap pass win.
    if (u >= 1) gid_to_unicode.emplace(g, u);
  }
  if ((face->face_flags & FT_FACE_FLAG_GLYPH_NAMES) == 0) return;
  for (FT_Long i = 0; i < face->num_glyphs; ++i) {
    const FT_UInt glyph = static_cast<FT_UInt>(i);
    char name[64] = {};
    if (FT_Get_Glyph_Name(face, glyph, name, sizeof name) != 0 || name[0] == '\0') continue;
    // FreeType may truncate a long name; the last byte is forced to a terminator, so at most 63
    // characters are kept.
    name[sizeof name - 1] = '\0';
    // A name borne by several glyphs maps to the highest glyph index, the last one assigned.
    glyph_name_to_gid[name] = glyph;
    if (gid_to_unicode.count(glyph) != 0) continue;
    const int u = glyph_name_to_unicode(name);
    if (u > 0) gid_to_unicode.emplace(glyph, u);
  }
}

// The descendant's /CIDToGIDMap. The name Identity, or no key at all, gives an identity map, and a
// stream gives a table of big-endian 16-bit glyph numbers. Anything else, or a font without a
// resolvable descendant, gives has_map false.
CidToGidMap KorPdfDocument::load_cid_to_gid_map(const KorPdfObject& font) {
  CidToGidMap result;
  KorPdfObject descendant;
  if (!resolve_type0_descendant_font(font, descendant)) return result;
  const std::string name = find_name_after_key(descendant.dict, "/CIDToGIDMap");
  if (name == "Identity") {
    result.has_map = result.identity = true;
    return result;
  }
  const int id = parse_ref_id_after_key(descendant.dict, "/CIDToGIDMap");
  if (id > 0) {
    const auto stream_held = read_shared_obj(id);
    const KorPdfObject& stream = *stream_held;
    if (!stream.has_stream || stream.stream.empty()) return result;
    const std::vector<uint8_t> bytes = font_stream_content(*this, stream);
    // An odd count is a damaged table: no mapping rather than a guess.
    if (bytes.empty() || bytes.size() % 2 != 0) return result;
    const size_t entries = std::min(bytes.size() / 2, kMaxCompositeFontCodes);
    result.has_map = true;
    result.gids.reserve(entries);
    for (size_t i = 0; i < entries; ++i) {
      // Bytes 01 02 give glyph 258 for that CID.
      result.gids.push_back(static_cast<uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]));
    }
    return result;
  }
  // An absent key counts as Identity; any other name without a stream reference gives no map.
  if (name.empty()) result.has_map = result.identity = true;
  return result;
}

void KorPdfDocument::fill_missing_unicode_from_freetype(
    const KorPdfObject& font, CodeToUnicodeMap& map, const std::map<int, std::string>& differences) {
  FT_Library library = thread_freetype_library();
  if (library == nullptr) return;
  const bool composite = is_type0_font(font.dict);
  const CidToGidMap cid = load_cid_to_gid_map(font);
  std::string descriptor;
  // An unresolved descriptor stays empty, so the program is empty and only a substitute face can
  // be opened.
  resolve_font_descriptor_dict(font, descriptor);
  const std::string base_name = font_program_base_name(*this, font);
  const std::vector<uint8_t> program = program_bytes(*this, descriptor);
  // A substitute's glyph order is not a composite font's own: its glyph numbers name nothing.
  if (composite && program.empty()) return;
  // The base name is part of the key. With no program, each substitute name has its own entry, and
  // one program embedded under two names is read twice.
  const uint64_t key = freetype_data_cache_key(program, base_name);

  std::shared_ptr<const CachedFreetypeData> tables = find_cached_tables(key);
  if (!tables) {
    // Built outside the lock: two threads missing one key both build it, with equal results.
    OpenedFace opened(library, program, base_name);
    // Neither the program nor a substitute could be opened, so the map stays as it was.
    if (opened.face == nullptr) return;
    tables = build_glyph_tables(opened.face);
    store_cached_tables(key, tables);
  }
  const GlyphUnicodeTable& gid_to_unicode = *tables->gid_to_unicode;
  const GlyphNameTable& names = *tables->glyph_name_to_gid;

  // Writes a glyph's value as a one-code-point sequence, only when it lies in 1..U+10FFFF;
  // otherwise the code stays missing.
  auto take_glyph_value = [&](int code, uint32_t g) {
    const auto it = gid_to_unicode.find(g);
    if (it != gid_to_unicode.end() && it->second >= 1 && it->second <= kMaxCodePoint) {
      map[code] = {it->second};
    }
  };
  auto named_glyph = [&](const std::string& name) -> uint32_t {
    const auto it = names.find(name);
    return it == names.end() ? 0 : it->second;
  };

  // The codes to visit are 0..255 for a simple font. A composite font gets none without a map,
  // 0..0xFFFE for an identity map, and otherwise one code per table entry: a 600-byte table gives
  // codes 0..299.
  int end = 256;
  if (composite) {
    end = !cid.has_map ? 0 : cid.identity ? 0xFFFF : static_cast<int>(cid.gids.size());
  }
  for (int c = 0; c < end; ++c) {
    if (!is_missing(map, c)) continue;
    if (composite) {
      // The code is taken as the CID itself, and with an identity map the glyph is the CID.
      const uint32_t g = cid.identity ? static_cast<uint32_t>(c) : cid.gids[static_cast<size_t>(c)];
      // Glyph 0 is skipped, so a code that reaches it stays missing.
      if (g != 0) take_glyph_value(c, g);
      continue;
    }
    // A simple font tries, in order: the Unicode of its Differences name, the program's glyph
    // bearing that name, then the glyph named char plus the code in two uppercase hex digits.
    const auto named = differences.find(c);
    if (named != differences.end()) {
      const int u = glyph_name_to_unicode(named->second);
      if (u > 0) {
        // The name decides, even when its value is out of range.
        if (u <= kMaxCodePoint) map[c] = {u};
        continue;
      }
      if (const uint32_t g = named_glyph(named->second); g != 0) {
        take_glyph_value(c, g);
        continue;
      }
    }
    char conventional[8];
    // Code 65 gives char41; eight bytes hold it with its terminator for any code below 256.
    std::snprintf(conventional, sizeof conventional, "char%02X", static_cast<unsigned>(c));
    if (const uint32_t g = named_glyph(conventional); g != 0) take_glyph_value(c, g);
  }
}

bool KorPdfDocument::patch_font_unicode_map_lazily(int font_obj_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const auto it = derived_value_caches(*this).font_unicode_cache.find(font_obj_id);
  // A font with no cached map has nothing to patch, and false tells the caller so.
  if (it == derived_value_caches(*this).font_unicode_cache.end()) return false;
  // A null cached map is patched as an empty one, and the work is done on a copy.
  CodeToUnicodeMap copy = it->second ? *it->second : CodeToUnicodeMap{};
  const auto font_held = read_shared_obj(font_obj_id);
  const KorPdfObject& font = *font_held;
  fill_missing_unicode_from_freetype(font, copy, font_differences_names(*this, font.dict));
  // Holders of the old map keep it unchanged.
  derived_value_caches(*this).font_unicode_cache[font_obj_id] =
      std::make_shared<const CodeToUnicodeMap>(std::move(copy));
  return true;
}

}  // namespace KorExtract
