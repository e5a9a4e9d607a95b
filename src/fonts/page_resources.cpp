#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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
  // A page written in its parent's /Kids has a negative number; parents are references.
  for (bool first = true; first ? node != 0 : node > 0; first = false) {
    if (!visited.insert(node).second) break;  // a /Parent cycle
    const KorPdfObject obj = read_obj(node);
    const int ref = parse_ref_id_after_key(obj.dict, "/Resources");
    if (ref > 0) resources = read_obj(ref).dict;
    // An unreadable reference leaves this empty, so the walk goes on to the parent.
    if (resources.empty()) find_dict_after_key(obj.dict, "/Resources", resources);
    if (!resources.empty()) break;
    node = parse_ref_id_after_key(obj.dict, "/Parent");
  }
  return resources;
}

std::string KorPdfDocument::find_resource_dict(const std::string& resources,
                                               const std::string& key, bool body_fallback) {
  std::string text;
  const int ref = parse_ref_id_after_key(resources, key);
  if (ref > 0) {
    const KorPdfObject obj = read_obj(ref);
    text = obj.dict;
    if (body_fallback && text.empty()) text = extract_first_dict(obj.body);
  }
  if (text.empty()) find_dict_after_key(resources, key, text);
  return text;
}

namespace {

// The /Font dictionaries of the /Resources met further up the page tree, nearest first, past
// the node whose resources the page uses. Called with the document mutex held.
std::vector<std::string> ancestor_font_dicts(KorPdfDocument& doc, int page_index) {
  std::vector<std::string> out;
  if (page_index < 0 || static_cast<size_t>(page_index) >= doc.page_ids.size()) return out;
  std::set<int> visited;
  bool past_own = false;
  int node = doc.page_ids[static_cast<size_t>(page_index)];
  for (bool first = true; (first ? node != 0 : node > 0) && visited.insert(node).second;
       first = false) {
    const auto held = doc.read_shared_obj(node);
    const KorPdfObject& obj = *held;
    std::string resources;
    const int ref = KorPdfDocument::parse_ref_id_after_key(obj.dict, "/Resources");
    if (ref > 0) resources = doc.read_shared_obj(ref)->dict;
    if (resources.empty()) find_dict_after_key(obj.dict, "/Resources", resources);
    if (!resources.empty()) {
      if (past_own) {
        std::string fonts = doc.find_resource_dict(resources, "/Font", false);
        if (!fonts.empty()) out.push_back(std::move(fonts));
      }
      past_own = true;
    }
    node = KorPdfDocument::parse_ref_id_after_key(obj.dict, "/Parent");
  }
  return out;
}

}  // namespace

std::map<std::string, int> page_resource_refs(KorPdfDocument& doc, int page_index,
                                              const std::string& key, bool body_fallback) {
  std::string category;
  std::vector<std::string> inherited_fonts;
  {
    // The objects read here are nearly always cached; one lock for the walk rather than one
    // per object read, since every getter of every worker's page walks it.
    std::lock_guard<std::recursive_mutex> lock(doc.mutex);
    const std::string resources = doc.find_page_resources(page_index);
    if (resources.empty()) return {};
    category = doc.find_resource_dict(resources, key, body_fallback);
    // A font that the page's own resources lack but an ancestor's hold is shown by readers
    // all the same; such fonts come after the page's own, whose names win.
    if (key == "/Font") inherited_fonts = ancestor_font_dicts(doc, page_index);
  }
  if (key != "/Font") {
    return category.empty() ? std::map<std::string, int>{} : parse_resource_refs(category);
  }
  std::map<std::string, int> refs;
  if (!category.empty()) refs = font_resource_refs(doc, category);
  for (const std::string& fonts : inherited_fonts) {
    for (const auto& entry : font_resource_refs(doc, fonts)) refs.insert(entry);
  }
  return refs;
}

std::map<std::string, int> KorPdfDocument::get_page_font_name_to_id(int page_index) {
  return page_resource_refs(*this, page_index, "/Font");
}

}  // namespace KorExtract
