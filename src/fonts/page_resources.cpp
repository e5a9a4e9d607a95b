#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fonts/derived_value_caches.h"
#include "fonts/graphics_state_fonts.h"
#include "fonts/inline_fonts.h"
#include "fonts/resource_frame.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"

namespace KorExtract {

std::string KorPdfDocument::find_page_resources(int page_index) {
  return remembered(&PageSetupMemo::resources, *this, page_index, [&] {
    std::string resources;
    if (page_index < 0 || static_cast<size_t>(page_index) >= page_ids.size()) return resources;
    // The nearest node with usable /Resources wins; nothing is merged from its ancestors.
    std::set<int> visited;
    int node = page_ids[static_cast<size_t>(page_index)];
    // A page written in its parent's /Kids has a negative number; parents are references.
    for (bool first = true; first ? node != 0 : node > 0; first = false) {
      if (!visited.insert(node).second) break;  // a /Parent cycle
      const std::shared_ptr<const KorPdfObject> obj = read_shared_obj(node);
      const int ref = parse_ref_id_after_key(obj->dict, "/Resources");
      if (ref > 0) resources = read_shared_obj(ref)->dict;
      // An unreadable reference leaves this empty, so the walk goes on to the parent.
      if (resources.empty()) find_dict_after_key(obj->dict, "/Resources", resources);
      if (!resources.empty()) break;
      node = parse_ref_id_after_key(obj->dict, "/Parent");
    }
    return resources;
  });
}

std::string KorPdfDocument::find_resource_dict(const std::string& resources,
                                               const std::string& key, bool body_fallback) {
  std::string text;
  const int ref = parse_ref_id_after_key(resources, key);
  if (ref > 0) {
    const std::shared_ptr<const KorPdfObject> obj = read_shared_obj(ref);
    text = obj->dict;
    if (body_fallback && text.empty()) text = extract_first_dict(obj->body);
  }
  if (text.empty()) find_dict_after_key(resources, key, text);
  return text;
}

namespace {

// The fonts of the /Resources of node and its ancestors, nearest first (a nearer name wins),
// built once per node of the page tree. Called with the document mutex held.
std::shared_ptr<const std::map<std::string, int>> inherited_fonts(KorPdfDocument& doc, int node) {
  if (node <= 0) return nullptr;
  if (const auto found = derived_value_caches(doc).inherited_fonts_by_node.find(node);
      found != derived_value_caches(doc).inherited_fonts_by_node.end()) {
    return found->second;
  }
  std::map<std::string, int> fonts;
  std::set<int> visited;
  for (int at = node; at > 0 && visited.insert(at).second;) {
    const auto held = doc.read_shared_obj(at);
    const KorPdfObject& obj = *held;
    std::string resources;
    const int ref = KorPdfDocument::parse_ref_id_after_key(obj.dict, "/Resources");
    if (ref > 0) resources = doc.read_shared_obj(ref)->dict;
    if (resources.empty()) find_dict_after_key(obj.dict, "/Resources", resources);
    if (!resources.empty()) {
      const std::string dict = doc.find_resource_dict(resources, "/Font", false);
      if (!dict.empty()) {
        for (const auto& entry : font_resource_refs(doc, dict)) fonts.insert(entry);
      }
    }
    at = KorPdfDocument::parse_ref_id_after_key(obj.dict, "/Parent");
  }
  auto shared = std::make_shared<const std::map<std::string, int>>(std::move(fonts));
  derived_value_caches(doc).inherited_fonts_by_node.emplace(node, shared);
  return shared;
}

std::map<std::string, int> page_resource_refs_unremembered(KorPdfDocument& doc, int page_index,
                                                           const std::string& key,
                                                           bool body_fallback) {
  // No document mutex around the walk: it only reads objects, and each read takes the object
  // cache's own lock just for its look-up. Held around the walk, that mutex would make every
  // getter of every worker's page queue behind the others.
  const std::string resources = doc.find_page_resources(page_index);
  if (resources.empty()) return {};
  const std::string category = doc.find_resource_dict(resources, key, body_fallback);
  if (key != "/Font") {
    return category.empty() ? std::map<std::string, int>{} : parse_resource_refs(category);
  }
  std::map<std::string, int> refs;
  if (!category.empty()) refs = font_resource_refs(doc, category);
  // A font that the page's own resources lack but an ancestor's hold is shown by readers all
  // the same; such fonts come after the page's own, whose names win.
  std::shared_ptr<const std::map<std::string, int>> inherited;
  // The page is read before the lock: held around the read, the lock would be where the
  // workers of get_all_text wait most.
  const int parent = KorPdfDocument::parse_ref_id_after_key(
      doc.read_shared_obj(doc.page_ids[static_cast<size_t>(page_index)])->dict, "/Parent");
  {
    const auto lock = lock_briefly(doc.mutex);  // guards the per-node table
    inherited = inherited_fonts(doc, parent);
  }
  if (inherited) refs.insert(inherited->begin(), inherited->end());
  // Fonts that the page's graphics states set, under keys no resource name can take.
  if (const auto states = page_graphics_state_fonts(doc, page_index)) {
    for (const auto& [state, font] : *states) refs.emplace(font.font_key, font.font_id);
  }
  return refs;
}

}  // namespace

std::map<std::string, int> page_resource_refs(KorPdfDocument& doc, int page_index,
                                              const std::string& key, bool body_fallback) {
  PageSetupMemo* memo = PageSetupMemo::current(doc, page_index);
  if (!memo) return page_resource_refs_unremembered(doc, page_index, key, body_fallback);
  const auto slot = std::make_pair(key, body_fallback);
  if (const auto found = memo->resource_refs.find(slot); found != memo->resource_refs.end()) {
    return found->second;
  }
  auto refs = page_resource_refs_unremembered(doc, page_index, key, body_fallback);
  memo->resource_refs.emplace(slot, refs);
  return refs;
}

std::map<std::string, int> KorPdfDocument::get_page_font_name_to_id(int page_index) {
  return page_resource_refs(*this, page_index, "/Font");
}

}  // namespace KorExtract
