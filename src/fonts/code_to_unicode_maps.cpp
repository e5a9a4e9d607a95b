#include "fonts/code_to_unicode_maps.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "cmap/glyph_names.h"
#include "cmap/predefined_cmaps.h"
#include "cmap/tounicode_cmap.h"
#include "data/symbol_encodings.h"
#include "fonts/base_encodings.h"
#include "fonts/encoding_cids.h"
#include "fonts/derived_value_caches.h"
#include "fonts/font_dict.h"
#include "fonts/font_differences.h"
#include "fonts/font_objects.h"
#include "fonts/font_program_unicode.h"
#include "fonts/font_streams.h"
#include "fonts/font_string_values.h"
#include "fonts/resource_frame.h"
#include "fonts/type3_fonts.h"
#include "pdf/dict_text.h"
#include "pdf/number_readers.h"

namespace KorExtract {
namespace {

// Windows-1252 for bytes 0x80..0x9F; 0 where the code page assigns nothing.
constexpr uint16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The five C1 values that Windows-1252 leaves unassigned: no text stands behind them.
bool is_unassigned_c1(int v) { return v >= 0x80 && v <= 0x9F && windows_1252_fixup(v) == 0; }

// ToUnicode values are often written by producers that took Windows-1252 bytes for code
// points; controls other than tab and line ends mean the entry is garbage.
void clean_tounicode_values(CodeToUnicodeMap& map) {
  for (auto it = map.begin(); it != map.end();) {
    bool erase = false;
    for (int& v : it->second) {
      const int fixed = windows_1252_fixup(v);
      if (fixed != 0) v = fixed;
      if ((v >= 0 && v <= 31 && v != 9 && v != 10 && v != 13) || is_unassigned_c1(v)) erase = true;
    }
    it = erase ? map.erase(it) : std::next(it);
  }
}

CodeToUnicodeMap tounicode_map(KorPdfDocument& doc, const std::string& font_dict) {
  CodeToUnicodeMap map;
  const int id = KorPdfDocument::parse_ref_id_after_key(font_dict, "/ToUnicode");
  if (id > 0) {
    const auto stream_held = doc.read_shared_obj(id);
    const KorPdfObject& stream = *stream_held;
    if (stream.has_stream && !stream.stream.empty()) {
      map = parse_tounicode_cmap(font_stream_content(doc, stream));
    }
  }
  if (map.empty()) {
    const std::string name = find_name_after_key(font_dict, "/ToUnicode");
    if (!name.empty()) map = load_system_unicode_cmap_by_name(name);
  }
  clean_tounicode_values(map);
  return map;
}

CodeToUnicodeMap collection_map(KorPdfDocument& doc, const std::string& font_dict) {
  KorPdfObject descendant;
  if (!descendant_font(doc, font_dict, descendant)) return {};
  std::string info;
  const int info_id = KorPdfDocument::parse_ref_id_after_key(descendant.dict, "/CIDSystemInfo");
  if (info_id > 0) info = doc.read_obj(info_id).dict;
  if (info.empty()) find_dict_after_key(descendant.dict, "/CIDSystemInfo", info);
  const std::string collection = get_cid_collection_name(info);
  if (collection.empty()) return {};
  return load_collection_unicode_cmap(collection);
}

struct EncodingEntry {
  std::string name;
  std::string dict;
};

EncodingEntry encoding_entry(KorPdfDocument& doc, const std::string& font_dict) {
  EncodingEntry e;
  e.name = find_name_after_key(font_dict, "/Encoding");
  const int id = KorPdfDocument::parse_ref_id_after_key(font_dict, "/Encoding");
  if (e.name.empty() && id > 0) {
    const auto obj_held = doc.read_shared_obj(id);
    const KorPdfObject& obj = *obj_held;
    e.dict = obj.dict;
    e.name = find_name_after_key(obj.dict, "/BaseEncoding");
    if (e.name.empty()) e.name = find_name_after_key(obj.body, "/BaseEncoding");
  }
  if (e.dict.empty()) {
    find_dict_after_key(font_dict, "/Encoding", e.dict);
    if (!e.dict.empty() && e.name.empty()) e.name = find_name_after_key(e.dict, "/BaseEncoding");
  }
  return e;
}

// The character of a Windows-1252 byte; 0 for the five bytes the code page leaves open.
int windows_1252_character(int byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kWindows1252[byte - 0x80];
  return byte;
}

// Whether the font's descriptor holds a program of its own (not a substitute).
bool has_embedded_program(KorPdfDocument& doc, const KorPdfObject& font) {
  std::string descriptor;
  if (!doc.resolve_font_descriptor_dict(font, descriptor)) return false;
  for (const char* key : {"/FontFile2", "/FontFile3", "/FontFile"}) {
    if (KorPdfDocument::parse_ref_id_after_key(descriptor, key) > 0) return true;
  }
  return false;
}

// Whether the font's own program is a TrueType one: readers reach its glyphs through the
// program's character map, by the code itself where the encoding names no glyph.
bool has_embedded_truetype(KorPdfDocument& doc, const KorPdfObject& font) {
  std::string descriptor;
  if (!doc.resolve_font_descriptor_dict(font, descriptor)) return false;
  if (KorPdfDocument::parse_ref_id_after_key(descriptor, "/FontFile2") > 0) return true;
  const int id = KorPdfDocument::parse_ref_id_after_key(descriptor, "/FontFile3");
  return id > 0 && find_name_after_key(doc.read_obj_dict(id), "/Subtype") == "OpenType";
}

// No entry, or one that says nothing: [], [0], [U+FFFD].
bool is_missing_value(const CodeToUnicodeMap& map, int key) {
  const auto it = map.find(key);
  return it == map.end() || it->second.empty() ||
         (it->second.size() == 1 && (it->second[0] == 0 || it->second[0] == 0xFFFD));
}

// Symbol and ZapfDingbats have encodings of their own, which a file need not repeat.
const uint32_t* standard_symbol_encoding(const std::string& base_name) {
  const std::string family = base_name.substr(0, base_name.find(','));
  if (family == "Symbol" || family == "SymbolMT") return kSymbolEncoding;
  if (family == "ZapfDingbats" || family == "ZapfDingbatsITC" || family == "Dingbats") {
    return kZapfDingbatsEncoding;
  }
  return nullptr;
}

// The descriptor's Symbolic flag; without a descriptor only Symbol and ZapfDingbats are.
bool is_symbolic_font(KorPdfDocument& doc, const KorPdfObject& font, const std::string& base_name) {
  std::string descriptor;
  if (doc.resolve_font_descriptor_dict(font, descriptor)) {
    const double flags = find_number_after_key(descriptor, "/Flags", 0);
    if (flags >= 0 && flags <= 0xFFFFFFFF) return (static_cast<uint32_t>(flags) & 4u) != 0;
  }
  return standard_symbol_encoding(base_name) != nullptr;
}

// A simple font whose dictionaries name no base encoding, after its program had its say: the
// standard encodings of Symbol and ZapfDingbats, then StandardEncoding for a non-symbolic font;
// a symbolic font that offers nothing else keeps its codes.
void fill_without_base_encoding(KorPdfDocument& doc, const KorPdfObject& font, bool type3,
                                const std::vector<bool>& given,
                                const std::vector<bool>& glyph_codes, CodeToUnicodeMap& map) {
  auto fill = [&](int code, int value) {
    if (is_missing_value(map, code)) map[code] = {value};
  };
  const std::string base_name = font_program_base_name(doc, font);
  if (const uint32_t* table = standard_symbol_encoding(base_name)) {
    // Without a program of its own the font is the standard one, whose encoding is the whole
    // story: a substitute's other charmaps do not speak for the codes the table leaves empty.
    const bool own_program = has_embedded_program(doc, font);
    for (int code = 0; code < 256; ++code) {
      if (table[code] != 0) {
        fill(code, static_cast<int>(table[code]));
      } else if (!own_program && !given[static_cast<size_t>(code)]) {
        map[code].clear();
      }
    }
  }
  if (!type3 && !is_symbolic_font(doc, font, base_name)) {
    for (const auto& [code, value] : base_encoding_to_unicode_map("StandardEncoding")) {
      fill(code, value);
    }
    return;
  }
  // A Type3 font's codes stay whole: its ASCII fallback needs every code to have an entry.
  // A symbolic font keeps the codes its program draws (all of them when no program opens);
  // a code without a glyph there, nor in a standard encoding, shows no character (an empty
  // entry).
  const bool no_program = glyph_codes.size() < 256;
  for (int code = 0; code < 256; ++code) {
    if (type3) {
      map.try_emplace(code, std::vector<int>{code});
    } else if ((no_program || glyph_codes[static_cast<size_t>(code)]) && !is_unassigned_c1(code)) {
      map.try_emplace(code, std::vector<int>{code});
    } else if (!no_program && map.count(code) == 0) {
      map[code];  // an empty entry
    }
  }
}

// A simple font draws a code by the glyph name its encoding gives the code: one that the
// encoding leaves empty (StandardEncoding has nothing at 0xE0) draws nothing, whatever glyph
// the program has for the character of that number. The encoding is the base encoding with
// /Differences; without a named base, the program's own encoding (`program_encoded`, empty
// when it has none), else StandardEncoding. A code the font's dictionaries gave a value
// (`given`, ToUnicode included) keeps it.
void blank_unencoded_codes(bool named_base, const std::vector<bool>& given,
                           const std::map<int, std::string>& differences,
                           const std::vector<bool>& program_encoded, CodeToUnicodeMap& map) {
  std::vector<bool> encoded = given;
  for (const auto& entry : differences) encoded[static_cast<size_t>(entry.first)] = true;
  if (!named_base) {
    if (program_encoded.size() == encoded.size()) {
      for (size_t code = 0; code < encoded.size(); ++code) {
        if (program_encoded[code]) encoded[code] = true;
      }
    } else {
      for (const auto& entry : base_encoding_to_unicode_map("StandardEncoding")) {
        encoded[static_cast<size_t>(entry.first)] = true;
      }
    }
  }
  for (int code = 0; code < 256; ++code) {
    if (!encoded[static_cast<size_t>(code)]) map[code].clear();  // an empty entry: no character
  }
}

// A composite font whose /Encoding CMap turns codes into other CIDs: the collection and the
// program know CIDs, so the codes that ToUnicode leaves open get their values through the CMap.
void composite_map_through_cids(KorPdfDocument& doc, const KorPdfObject& font,
                                const EncodingCids& cids, CodeToUnicodeMap& map) {
  CodeToUnicodeMap by_cid = map.empty() ? collection_map(doc, font.dict) : CodeToUnicodeMap{};
  // CIDs whose codes ToUnicode covers need nothing from the program.
  for (const auto& [code, cid] : cids.pairs) {
    const int key = static_cast<int>(code);
    if (!is_missing_value(map, key)) by_cid.try_emplace(static_cast<int>(cid), map.at(key));
  }
  build_unicode_map_from_font_program(doc, font, by_cid, {});
  for (const auto& [code, cid] : cids.pairs) {
    const int key = static_cast<int>(code);
    if (!is_missing_value(map, key)) continue;
    const auto it = by_cid.find(static_cast<int>(cid));
    if (it != by_cid.end()) map[key] = it->second;
  }
}

}  // namespace

std::map<int, std::string> font_differences_names(KorPdfDocument& doc, const std::string& font_dict) {
  const EncodingEntry encoding = encoding_entry(doc, font_dict);
  std::map<int, std::string> differences;
  if (!encoding.dict.empty()) {
    std::map<int, int> scratch;
    parse_differences(encoding.dict, scratch, &differences);
  }
  return differences;
}

std::array<std::string, 256> font_encoding_glyph_names(KorPdfDocument& doc,
                                                       const std::string& font_dict) {
  std::array<std::string, 256> names;
  if (const char* const* base = base_encoding_glyph_names(encoding_entry(doc, font_dict).name)) {
    for (size_t code = 0; code < names.size(); ++code) {
      if (base[code] != nullptr) names[code] = base[code];
    }
  }
  for (const auto& [code, name] : font_differences_names(doc, font_dict)) {
    if (code >= 0 && code < 256) names[static_cast<size_t>(code)] = name;
  }
  return names;
}

int windows_1252_fixup(int value) {
  if (value < 0x80 || value > 0x9F) return 0;
  return kWindows1252[value - 0x80];
}

CodeToUnicodeMap build_font_unicode_map(KorPdfDocument& doc, int font_obj_id) {
  const auto font_held = doc.read_shared_obj(font_obj_id);
  const KorPdfObject& font = *font_held;
  const std::string subtype = find_name_after_key(font.dict, "/Subtype");
  const bool composite = subtype == "Type0";

  CodeToUnicodeMap map = tounicode_map(doc, font.dict);
  if (composite) {
    if (const auto cids = font_encoding_cids(doc, font.dict)) {
      composite_map_through_cids(doc, font, *cids, map);
      return map;
    }
  }
  if (composite && map.empty()) map = collection_map(doc, font.dict);

  const EncodingEntry encoding = encoding_entry(doc, font.dict);
  const std::map<int, std::string> differences = font_differences_names(doc, font.dict);
  const bool type3 = is_type3_font_subtype(subtype);
  bool named_base = false;
  std::vector<int> notdef_codes;  // /Differences takes their values away, ToUnicode aside
  std::map<int, int> deferred;    // codes whose names the program reads first: their fallback
  if (!composite) {
    const std::map<int, int> encoding_values = base_encoding_to_unicode_map(encoding.name);
    named_base = !encoding_values.empty();
    std::map<int, int> base = encoding_values;
    if (!encoding.dict.empty()) parse_differences(encoding.dict, base, nullptr);
    const bool embedded = has_embedded_program(doc, font);
    for (const auto& [code, name] : differences) {
      if (map.count(code) != 0) continue;
      if (name == ".notdef") {
        notdef_codes.push_back(code);
        continue;
      }
      const std::vector<int> values = glyph_name_to_code_points(name);
      const int index = glyph_index_name_value(name);
      if (values.size() > 1) {
        map[code] = values;
      } else if (values.empty() || (embedded && index >= 0) ||
                 (hex_byte_name_value(name) >= 0 && get_adobe_glyph_map().count(name) == 0)) {
        base.erase(code);
        const int byte = values.empty() ? hex_byte_name_value(name) : -1;
        if (byte >= 0 && windows_1252_character(byte) != 0) {
          // The name picks the glyph, whatever the program's own encoding has at the code,
          // and says which character it is; the program's charmaps only know its codes.
          map[code] = {windows_1252_character(byte)};
          continue;
        }
        const auto in_encoding = encoding_values.find(code);
        deferred[code] = in_encoding == encoding_values.end() ? 0 : in_encoding->second;
        if (embedded && index >= 0) deferred[code] = index;
        if (byte >= 0) deferred[code] = 0;  // a byte that Windows-1252 leaves open
      }
    }
    for (const auto& [code, value] : base) map.try_emplace(code, std::vector<int>{value});
  }

  std::vector<bool> given(256, false);  // codes the font's dictionaries have an entry for
  for (int code = 0; code < 256; ++code) given[static_cast<size_t>(code)] = map.count(code) != 0;
  const bool symbolic =
      !composite && !type3 && is_symbolic_font(doc, font, font_program_base_name(doc, font));
  // A symbolic program draws the codes StandardEncoding leaves empty by its own encoding, as it
  // draws every code when the font names no encoding.
  const bool program_encoding =
      !named_base || (symbolic && encoding.name == "StandardEncoding");
  ProgramCodeFlags program;  // its glyph codes stay empty when no program opens
  build_unicode_map_from_font_program(doc, font, map, differences, program_encoding, &program);
  for (const auto& [code, value] : deferred) {
    if (value > 0 && is_missing_value(map, code)) map[code] = {value};
  }
  if (!composite && !named_base) {
    fill_without_base_encoding(doc, font, type3, given, program.glyph_codes, map);
  }
  // An embedded TrueType program is reached through its own character map instead.
  if (!composite && !type3 && !has_embedded_truetype(doc, font)) {
    if (!symbolic) {
      blank_unencoded_codes(named_base, given, differences, program.encoded_codes, map);
    } else if (program_encoding && !program.encoded_codes.empty()) {
      // Only the program's encoding reaches a glyph here: a code it leaves empty draws nothing,
      // whatever glyph the program has for the character of that number.
      blank_unencoded_codes(false, given, differences, program.encoded_codes, map);
    }
  }
  for (const int code : notdef_codes) map[code].clear();
  if (type3) apply_type3_ascii_fallback(map);
  return map;
}

PageFontUnicodeMaps KorPdfDocument::get_page_font_unicode_map(int page_index) {
  return remembered(&PageSetupMemo::unicode, *this, page_index, [&] {
    return page_font_values(*this, derived_value_caches(*this).font_unicode_cache,
                            page_resource_refs(*this, page_index, "/Font"),
                            [&](const std::string&, int font_id) {
                              return std::make_shared<const CodeToUnicodeMap>(
                                  build_font_unicode_map(*this, font_id));
                            });
  });
}

std::shared_ptr<const CodeToUnicodeMap> KorPdfDocument::get_font_unicode_map_by_id(int font_obj_id) {
  std::shared_ptr<const CodeToUnicodeMap> map;
  find_cached_derived_value(*this, derived_value_caches(*this).font_unicode_cache, font_obj_id,
                            map);
  return map;
}

}  // namespace KorExtract
