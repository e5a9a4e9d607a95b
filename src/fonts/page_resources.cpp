#include <map>
#include <memory>
#include <set>
#include <string>

#include "fonts/inline_fonts.h"
#include "fonts/resource_frame.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"

namespace KorExtract {

std::string KorPdfDocument::find_page_resources(int page_index) {
  std::string resources;
  if (page_index < 0 || static_cast<size_t>(page_index) >= page_ids.size()) return resources;
  // The nearest node with usable /Resources wins; nothing is merged from its ancestors.
  std::set<int> visited;
  int node = page_ids[static_cast<size_t>(page_index)];
  while (node > 0) {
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

std::map<std::string, int> page_resource_refs(KorPdfDocument& doc, int page_index,
                                              const std::string& key, bool body_fallback) {
  // No document mutex: the walk only reads objects, and each read takes the object cache's own
  // lock just for its look-up. Held around the walk, that mutex made every getter of every
  // worker's page queue behind the others.
  const std::string resources = doc.find_page_resources(page_index);
  if (resources.empty()) return {};
  const std::string category = doc.find_resource_dict(resources, key, body_fallback);
  if (category.empty()) return {};
  return key == "/Font" ? font_resource_refs(doc, category) : parse_resource_refs(category);
}

std::map<std::string, int> KorPdfDocument::get_page_font_name_to_id(int page_index) {
  return page_resource_refs(*this, page_index, "/Font");
}

}  // namespace KorExtract
