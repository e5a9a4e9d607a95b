/*
 * Resolves a font's first descendant CIDFont, its font descriptor, its embedded program bytes and
 * the name its program is looked up by. descendant_font is the shared step:
 * resolve_type0_descendant_font guards it with a Type0 check. The descriptor, program and
 * base-name lookups use the font's own entry first and fall back through the descendant only when
 * that gives nothing.
 */
#include "fonts/font_objects.h"

#include <mutex>
#include <vector>

#include "fonts/font_dict.h"
#include "fonts/font_subset_prefix.h"
#include "fonts/resolved_values.h"
#include "pdf/dict_text.h"
#include "pdf/number_readers.h"

namespace KorExtract {

bool descendant_font(KorPdfDocument& doc, const std::string& font_dict, KorPdfObject& out) {
  out = KorPdfObject{};
  const size_t value = value_after_key(font_dict, "/DescendantFonts");
  // An array whose first item is an inline dictionary is taken as that dictionary's text; an array
  // of references goes on to the reference lookup below.
  if (value != std::string::npos && font_dict[value] == '[') {
    const size_t first = skip_text_space(font_dict, value + 1);
    if (extract_dict_at(font_dict, first, out.dict, nullptr)) {
      // An inline dictionary has no object of its own, so its text serves as both dict and body.
      out.body = out.dict;
      return true;
    }
  }
  const std::vector<int> ids = doc.parse_ref_array_after_key(font_dict, "/DescendantFonts");
  // Only the first descendant counts.
  if (ids.empty() || ids.front() < 1) return false;
  out = doc.read_obj(ids.front());
  // A missing object comes back numbered but without content: that is no descendant.
  if (out.empty()) {
    // Reset so that every failure leaves `out` as the same default object.
    out = KorPdfObject{};
    return false;
  }
  return true;
}

bool KorPdfDocument::resolve_type0_descendant_font(const KorPdfObject& font, KorPdfObject& out) {
  out = KorPdfObject{};
  if (!is_type0_font(font.dict)) return false;
  return descendant_font(*this, font.dict, out);
}

void get_font_descriptor_text(KorPdfDocument& doc, const std::string& font_dict, std::string& out) {
  const int id = KorPdfDocument::parse_ref_id_after_key(font_dict, "/FontDescriptor");
  // A referenced descriptor is tried first; an unreadable reference leaves `out` empty, so the
  // inline dictionary is tried next.
  if (id > 0) out = doc.read_obj(id).dict;
  if (out.empty()) find_dict_after_key(font_dict, "/FontDescriptor", out);
}

bool KorPdfDocument::resolve_font_descriptor_dict(const KorPdfObject& font, std::string& out) {
  out.clear();
  get_font_descriptor_text(*this, font.dict, out);
  // The font's own descriptor wins; a descendant's is consulted only when the font has none.
  if (!out.empty()) return true;
  KorPdfObject descendant;
  if (resolve_type0_descendant_font(font, descendant)) {
    get_font_descriptor_text(*this, descendant.dict, out);
  }
  return !out.empty();
}

bool get_cid_font_descriptor_text(KorPdfDocument& doc, const KorPdfObject& font, std::string& out) {
  return doc.resolve_font_descriptor_dict(font, out);
}

std::vector<uint8_t> KorPdfDocument::get_embedded_font_stream(int font_obj_id) {
  // The mutex is recursive, so member calls made while it is held may take it again on this
  // thread.
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const KorPdfObject obj = read_obj(font_obj_id);
  if (obj.dict.empty()) return {};
  KorPdfObject descendant;
  // For a composite font only the descendant's descriptor is consulted.
  const KorPdfObject& font = resolve_type0_descendant_font(obj, descendant) ? descendant : obj;
  std::string descriptor;
  if (!resolve_font_descriptor_dict(font, descriptor)) return {};
  // The first key with a positive reference decides. If its object has no stream bytes the result
  // is empty, even when a later key names a usable program.
  for (const char* key : {"/FontFile2", "/FontFile3", "/FontFile"}) {
    const int id = parse_ref_id_after_key(descriptor, key);
    if (id <= 0) continue;
    KorPdfObject program = read_obj(id);
    if (!program.has_stream || program.stream.empty()) return {};
    return std::move(program.stream);
  }
  return {};
}

std::string font_program_base_name(KorPdfDocument& doc, const KorPdfObject& font) {
  std::string name = resolved_name_after_key(doc, font.dict, "/BaseFont");
  if (name.empty() && is_type0_font(font.dict)) {
    KorPdfObject descendant;
    if (doc.resolve_type0_descendant_font(font, descendant)) {
      name = resolved_name_after_key(doc, descendant.dict, "/BaseFont");
    }
  }
  // The subset tag is dropped so that a subset program is looked up under its plain name.
  return strip_font_subset_prefix(name);
}

}  // namespace KorExtract
