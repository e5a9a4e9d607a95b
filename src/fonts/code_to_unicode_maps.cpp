#include "fonts/code_to_unicode_maps.h"

#include <memory>
#include <mutex>
#include <vector>

#include "cmap/predefined_cmaps.h"
#include "cmap/tounicode_cmap.h"
#include "fonts/base_encodings.h"
#include "fonts/font_dict.h"
#include "fonts/font_differences.h"
#include "fonts/font_objects.h"
#include "fonts/font_program_unicode.h"
#include "fonts/font_streams.h"
#include "fonts/font_string_values.h"
#include "fonts/resource_frame.h"
#include "fonts/type3_fonts.h"
#include "pdf/dict_text.h"

namespace KorExtract {
namespace {

// Windows-1252 for bytes 0x80..0x9F; 0 where the code page assigns nothing.
constexpr uint16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ToUnicode values are often written by producers that took Windows-1252 bytes for code
// points; controls other than tab and line ends mean the entry is garbage.
void clean_tounicode_values(CodeToUnicodeMap& map) {
  for (auto it = map.begin(); it != map.end();) {
    bool erase = false;
    for (int& v : it->second) {
      const int fixed = windows_1252_fixup(v);
      if (fixed != 0) v = fixed;
      if (v >= 0 && v <= 31 && v != 9 && v != 10 && v != 13) erase = true;
    }
    it = erase ? map.erase(it) : std::next(it);
  }
}

// The form builder's stricter clean-up: it drops entries with any control or C1 value and
// remaps nothing.
void clean_form_tounicode_values(CodeToUnicodeMap& map) {
  for (auto it = map.begin(); it != map.end();) {
    bool erase = false;
    for (const int v : it->second) {
      if ((v < 0x20 && v != 9 && v != 10 && v != 13) || (v >= 0x7F && v <= 0x9F)) erase = true;
    }
    it = erase ? map.erase(it) : std::next(it);
  }
}

CodeToUnicodeMap tounicode_map(KorPdfDocument& doc, const std::string& font_dict,
                               UnicodeMapUse use) {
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
  if (use == UnicodeMapUse::form) {
    clean_form_tounicode_values(map);
  } else {
    clean_tounicode_values(map);
  }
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

int windows_1252_fixup(int value) {
  if (value < 0x80 || value > 0x9F) return 0;
  return kWindows1252[value - 0x80];
}

CodeToUnicodeMap build_font_unicode_map(KorPdfDocument& doc, int font_obj_id, UnicodeMapUse use) {
  const auto font_held = doc.read_shared_obj(font_obj_id);
  const KorPdfObject& font = *font_held;
  const std::string subtype = find_name_after_key(font.dict, "/Subtype");
  const bool composite = subtype == "Type0";

  CodeToUnicodeMap map = tounicode_map(doc, font.dict, use);
  if (composite && map.empty()) map = collection_map(doc, font.dict);

  const EncodingEntry encoding = encoding_entry(doc, font.dict);
  const std::map<int, std::string> differences = font_differences_names(doc, font.dict);
  if (!composite) {
    std::map<int, int> base = base_encoding_to_unicode_map(encoding.name);
    if (base.empty()) base = identity_base_encoding();
    if (!encoding.dict.empty()) parse_differences(encoding.dict, base, nullptr);
    for (const auto& [code, value] : base) map.try_emplace(code, std::vector<int>{value});
  }

  if (use == UnicodeMapUse::page) build_unicode_map_from_font_program(doc, font, map, differences);
  if (is_type3_font_subtype(subtype)) apply_type3_ascii_fallback(map);
  return map;
}

PageFontUnicodeMaps KorPdfDocument::get_page_font_unicode_map(int page_index) {
  return page_font_values(*this, font_unicode_cache, page_resource_refs(*this, page_index, "/Font"),
                          [&](const std::string&, int font_id) {
                            return std::make_shared<const CodeToUnicodeMap>(
                                build_font_unicode_map(*this, font_id));
                          });
}

std::shared_ptr<const CodeToUnicodeMap> KorPdfDocument::get_font_unicode_map_by_id(int font_obj_id) {
  std::shared_ptr<const CodeToUnicodeMap> map;
  find_cached_font_value(*this, font_unicode_cache, font_obj_id, map);
  return map;
}

}  // namespace KorExtract
