#include "fonts/form_xobjects.h"

#include <memory>
#include <mutex>
#include <vector>

#include "fonts/color_space.h"
#include "fonts/derived_value_caches.h"
#include "fonts/font_limits.h"
#include "fonts/glyph_ink_boxes.h"
#include "fonts/page_geometry.h"
#include "fonts/resource_frame.h"
#include "pdf/dict_text.h"
#include "pdf/ref_values.h"
#include "pdf/short_lock.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {
namespace {

// What one page's collection shares: the entries left to it.
struct Collection {
  size_t budget = kMaxFormEntriesPerPage;
  std::set<int> groups_off;  // the document's optional content groups that are off
};

// Decoded once per form object; an empty result is cached too and means "no content".
std::shared_ptr<const std::vector<uint8_t>> form_content(KorPdfDocument& doc, int id,
                                                         const KorPdfObject& obj,
                                                         const std::string& dict) {
  return cached_derived_value(doc, derived_value_caches(doc).form_content_cache, id, [&] {
    std::vector<uint8_t> bytes = decode_stream(obj.stream, dict, &doc);
    if (bytes.empty()) bytes = obj.stream;
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  });
}

// Whether every string that opens in a dictionary closes inside it. Then the object's body,
// which runs on past the dictionary, begins with the same dictionary.
bool strings_close_inside(const std::string& dict) {
  for (size_t i = 0; i < dict.size(); ++i) {
    const char c = dict[i];
    if (c == '<' && i + 1 < dict.size() && dict[i + 1] == '<') {
      ++i;
    } else if (c == '(' || c == '<') {
      const size_t end = string_end_at(dict, i);
      if (end == std::string::npos) return false;
      i = end - 1;
    }
  }
  return true;
}

// The form's own resources; empty when it has none and uses those of what draws it.
std::string own_form_resources(KorPdfDocument& doc, const std::string& dict) {
  std::string own;
  const int ref = KorPdfDocument::parse_ref_id_after_key(dict, "/Resources");
  if (ref > 0) own = doc.read_obj(ref).dict;
  if (own.empty()) find_dict_after_key(dict, "/Resources", own);
  return own;
}

// The parent's font maps and graphics state fonts with those of the form's own resources
// written over them; the parent's own when the form names no fonts.
void add_own_fonts(KorPdfDocument& doc, const std::string& own, KorFormXObject& form) {
  if (own.empty()) return;
  const std::shared_ptr<const GraphicsStateFonts> states = read_graphics_state_fonts(doc, own);
  if (states) {
    GraphicsStateFonts merged = *states;  // the form's own names win
    if (form.graphics_state_fonts) {
      merged.insert(form.graphics_state_fonts->begin(), form.graphics_state_fonts->end());
    }
    form.graphics_state_fonts = std::make_shared<const GraphicsStateFonts>(std::move(merged));
  }
  if (!states && doc.find_resource_dict(own, "/Font", false).empty()) return;
  PageFontUnicodeMaps unicode = *form.font_unicode;
  PageFontWidthMaps widths = *form.font_widths;
  PageFontCodeBytesMap code_bytes = *form.font_code_bytes;
  PageFontCodespaceMap codespaces = *form.font_codespaces;
  PageFontMatrixMap matrices = *form.font_matrices;
  PageFontVerticalMetricsMap vmetrics = *form.font_vmetrics;
  PageFontInkBoxes ink_boxes = map_or_empty(form.font_ink_boxes);
  build_form_font_maps(doc, own, unicode, widths, code_bytes,
                       codespaces, matrices, vmetrics, ink_boxes);
  form.font_unicode = std::make_shared<const PageFontUnicodeMaps>(std::move(unicode));
  form.font_widths = std::make_shared<const PageFontWidthMaps>(std::move(widths));
  form.font_code_bytes = std::make_shared<const PageFontCodeBytesMap>(std::move(code_bytes));
  form.font_codespaces = std::make_shared<const PageFontCodespaceMap>(std::move(codespaces));
  form.font_matrices = std::make_shared<const PageFontMatrixMap>(std::move(matrices));
  form.font_vmetrics = std::make_shared<const PageFontVerticalMetricsMap>(std::move(vmetrics));
  form.font_ink_boxes = std::make_shared<const PageFontInkBoxes>(std::move(ink_boxes));
}

void add_own_color_spaces(KorPdfDocument& doc, const std::string& own, KorFormXObject& form) {
  if (own.empty()) return;
  const std::string spaces = doc.find_resource_dict(own, "/ColorSpace", true);
  if (spaces.empty()) return;
  PageColorSpaceMap color_spaces = *form.color_spaces;
  build_color_space_map(&doc, spaces, color_spaces);
  form.color_spaces = std::make_shared<const PageColorSpaceMap>(std::move(color_spaces));
}

// Whether a stream's dictionary makes it the kind of content stream asked for.
bool is_kind(const std::string& dict, ContentStreamKind kind) {
  if (kind == ContentStreamKind::kTilingPattern) {
    return find_number_after_key(dict, "/PatternType", 0) == 1;
  }
  return find_name_after_key(dict, "/Subtype") == "Form";
}

// One form ready to run, its nested forms not yet collected. False when the object is no
// content stream of the kind asked for with content.
bool make_form(KorPdfDocument& doc, int id, const std::string& parent_resources,
               const FormResourceMaps& parent, const Collection& collection, KorFormXObject& form,
               std::string& resources, ContentStreamKind kind = ContentStreamKind::kForm) {
  // Most XObjects are images: their dictionary says so, and their data is never read here.
  const std::string peek = doc.read_obj_dict(id);
  if (!peek.empty() && strings_close_inside(peek) && !is_kind(peek, kind)) return false;
  const std::shared_ptr<const KorPdfObject> shared = doc.read_shared_obj(id);
  const KorPdfObject& obj = *shared;
  std::string dict = obj.dict;
  const char* kind_key =
      kind == ContentStreamKind::kTilingPattern ? "/PatternType" : "/Subtype";
  if (dict.empty() || find_dict_key(dict, kind_key) == std::string::npos ||
      find_dict_key(dict, "/Resources") == std::string::npos) {
    std::string from_body = extract_first_dict(obj.body);
    if (!from_body.empty()) dict = std::move(from_body);
  }
  if (!obj.has_stream || obj.stream.empty() || dict.empty() || !is_kind(dict, kind)) {
    return false;
  }
  form.content = form_content(doc, id, obj, dict);
  if (!form.content || form.content->empty()) return false;
  static_cast<FormResourceMaps&>(form) = parent;
  form.obj_id = id;

  // Without resources of its own a form uses those of what draws it, whose maps already hold
  // them.
  const std::string own = own_form_resources(doc, dict);
  resources = own.empty() ? parent_resources : own;
  if (!collection.groups_off.empty()) {
    const int oc_id = KorPdfDocument::parse_ref_id_after_key(dict, "/OC");
    if (oc_id > 0) form.hidden = optional_content_hidden(doc, collection.groups_off, oc_id);
    form.hidden_properties = hidden_property_names(doc, resources, collection.groups_off);
  }
  add_own_fonts(doc, own, form);
  add_own_color_spaces(doc, own, form);
  std::string text;
  if (get_value_text_after_key(doc, dict, "/Matrix", text)) {
    float m[6];
    if (parse_matrix_array(text, m)) std::copy(m, m + 6, form.matrix);
  }
  Rect box;
  if (get_value_text_after_key(doc, dict, "/BBox", text) && parse_box_array(text, box)) {
    form.bbox[0] = box.x0;
    form.bbox[1] = box.y0;
    form.bbox[2] = box.x1;
    form.bbox[3] = box.y1;
    form.has_bbox = true;
  }
  return true;
}

void collect_nested(KorPdfDocument& doc, const std::string& resources, KorFormXObject& form,
                    std::set<int>& visited, Collection& collection);

// One level at a time: every form of this dictionary is made before any of them collects its
// nested forms, so a deep or wide subtree cannot spend the budget that the forms next to it
// need to appear at all.
// too_deep receives the names of the forms left out for the depth bound, drawn_again those of
// the forms being drawn already.
PageFormXObjectMap collect(KorPdfDocument& doc, const std::string& resources,
                           const FormResourceMaps& parent, std::set<int>& visited,
                           Collection& collection, std::set<std::string>& too_deep,
                           std::map<std::string, int32_t>& drawn_again) {
  PageFormXObjectMap result;
  if (resources.empty()) return result;
  const bool at_depth_bound = visited.size() >= static_cast<size_t>(kMaxFormDepth);
  const std::string xobjects = doc.find_resource_dict(resources, "/XObject", false);
  if (xobjects.empty()) return result;
  std::vector<std::pair<std::string, std::string>> own_resources;  // name, form resources
  for (const auto& [name, id] : parse_resource_refs(xobjects)) {
    if (visited.count(id) != 0) {
      // Kept with the form along every path that reaches it, so it is counted as an entry.
      if (collection.budget == 0) break;
      --collection.budget;
      drawn_again.emplace(name, id);
      continue;
    }
    if (at_depth_bound) {
      if (is_kind(doc.read_obj_dict(id), ContentStreamKind::kForm)) too_deep.insert(name);
      continue;
    }
    if (collection.budget == 0) break;
    KorFormXObject form;
    std::string form_res;
    if (!make_form(doc, id, resources, parent, collection, form, form_res)) continue;
    --collection.budget;
    result.emplace(name, std::move(form));
    own_resources.emplace_back(name, std::move(form_res));
  }
  for (const auto& [name, form_res] : own_resources) {
    KorFormXObject& form = result.at(name);
    visited.insert(form.obj_id);
    collect_nested(doc, form_res, form, visited, collection);
    visited.erase(form.obj_id);
  }
  return result;
}

void collect_nested(KorPdfDocument& doc, const std::string& resources, KorFormXObject& form,
                    std::set<int>& visited, Collection& collection) {
  std::set<std::string> too_deep;
  std::map<std::string, int32_t> drawn_again;
  form.nested = std::make_shared<const PageFormXObjectMap>(
      collect(doc, resources, form, visited, collection, too_deep, drawn_again));
  if (!too_deep.empty()) {
    form.forms_too_deep = std::make_shared<const std::set<std::string>>(std::move(too_deep));
  }
  if (!drawn_again.empty()) {
    form.forms_drawn_again =
        std::make_shared<const std::map<std::string, int32_t>>(std::move(drawn_again));
  }
}

}  // namespace

std::shared_ptr<const KorFormXObject> read_content_stream_form(
    KorPdfDocument& doc, int id, ContentStreamKind kind, const std::string& parent_resources,
    const FormResourceMaps& parent, std::set<int>& visited) {
  if (id <= 0 || visited.count(id) != 0) return nullptr;
  Collection collection;
  collection.groups_off = groups_off(doc);
  KorFormXObject form;
  std::string resources;
  if (!make_form(doc, id, parent_resources, parent, collection, form, resources, kind)) {
    return nullptr;
  }
  --collection.budget;
  visited.insert(id);
  collect_nested(doc, resources, form, visited, collection);
  visited.erase(id);
  return std::make_shared<const KorFormXObject>(std::move(form));
}

PageFormXObjectMap collect_form_xobjects(KorPdfDocument& doc, const std::string& resources,
                                         const FormResourceMaps& page_maps,
                                         std::set<int>& visited) {
  Collection collection;
  collection.groups_off = groups_off(doc);
  std::set<std::string> too_deep;  // none: the page's own forms lie one level down
  std::map<std::string, int32_t> drawn_again;  // none: no form is drawn yet
  return collect(doc, resources, page_maps, visited, collection, too_deep, drawn_again);
}

std::shared_ptr<const PageFormXObjectMap> KorPdfDocument::get_page_form_xobject_map(int page_index) {
  using FormMapPtr = std::shared_ptr<const PageFormXObjectMap>;
  DerivedValueCaches& caches = derived_value_caches(*this);
  {
    const auto lock = lock_briefly(mutex);
    const auto it = caches.form_map_by_page.find(page_index);
    if (it != caches.form_map_by_page.end()) return it->second;
  }
  // Like the per-font values: built outside the document mutex, the first map stored wins.
  auto publish = [&](FormMapPtr map) {
    const auto lock = lock_briefly(mutex);
    return caches.form_map_by_page.emplace(page_index, std::move(map)).first->second;
  };
  auto empty = std::make_shared<const PageFormXObjectMap>();
  if (page_index < 0 || static_cast<size_t>(page_index) >= page_ids.size()) return publish(empty);
  const std::string resources = find_page_resources(page_index);
  if (resources.empty()) return publish(empty);
  {
    const auto lock = lock_briefly(mutex);
    const auto it = caches.form_map_by_resources.find(resources);
    if (it != caches.form_map_by_resources.end()) return publish(it->second);
  }
  FormResourceMaps page_maps;
  page_maps.font_unicode =
      std::make_shared<const PageFontUnicodeMaps>(get_page_font_unicode_map(page_index));
  page_maps.font_widths =
      std::make_shared<const PageFontWidthMaps>(get_page_font_width_map(page_index));
  page_maps.font_code_bytes =
      std::make_shared<const PageFontCodeBytesMap>(get_page_font_code_bytes_map(page_index));
  page_maps.font_codespaces =
      std::make_shared<const PageFontCodespaceMap>(get_page_font_codespace_map(page_index));
  page_maps.font_matrices =
      std::make_shared<const PageFontMatrixMap>(get_page_font_matrix_map(page_index));
  page_maps.font_vmetrics = std::make_shared<const PageFontVerticalMetricsMap>(
      get_page_font_vertical_metrics_map(page_index));
  page_maps.color_spaces =
      std::make_shared<const PageColorSpaceMap>(get_page_color_space_map(page_index));
  page_maps.font_ink_boxes =
      std::make_shared<const PageFontInkBoxes>(page_font_ink_boxes(*this, page_index));
  page_maps.graphics_state_fonts = page_graphics_state_fonts(*this, page_index);
  std::set<int> visited;
  FormMapPtr built = std::make_shared<const PageFormXObjectMap>(
      collect_form_xobjects(*this, resources, page_maps, visited));
  const auto lock = lock_briefly(mutex);
  return publish(
      caches.form_map_by_resources.emplace(resources, std::move(built)).first->second);
}

}  // namespace KorExtract
