/*
 * Decides which optional content the document's default configuration hides. groups_off reads the
 * catalog's /OCProperties and its /D configuration into a set of group object numbers.
 * optional_content_hidden tests one group or membership dictionary against that set.
 * hidden_property_names applies that test to every name of a resources dictionary's /Properties,
 * and page_hidden_property_names chains these steps for one page. The set is rebuilt on each call
 * to page_hidden_property_names, and an empty set short-circuits every later step to nothing
 * hidden.
 */
#include "fonts/optional_content.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "fonts/font_limits.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"

namespace KorExtract {
namespace {

// The dictionary that the entry key holds, in place or as a reference.
std::string dict_entry(KorPdfDocument& doc, const std::string& dict, const std::string& key) {
  // An inline dictionary wins; only when none is written in place is the key read as a reference,
  // and a missing or non-positive object number yields an empty string.
  std::string inline_dict;
  find_dict_after_key(dict, key, inline_dict);
  if (!inline_dict.empty()) return inline_dict;
  const int id = KorPdfDocument::parse_ref_id_after_key(dict, key);
  return id > 0 ? doc.read_obj(id).dict : std::string();
}

}  // namespace

std::set<int> groups_off(KorPdfDocument& doc) {
  std::set<int> off;
  if (doc.root_id <= 0) return off;
  const std::string properties = dict_entry(doc, doc.read_obj(doc.root_id).dict, "/OCProperties");
  if (properties.empty()) return off;
  const std::string config = dict_entry(doc, properties, "/D");
  if (config.empty()) return off;
  // With /BaseState /OFF every group listed in /OCGs starts off and /ON turns some back on;
  // otherwise groups start on. /OFF is applied last in both cases, so a group listed in both /ON
  // and /OFF ends off.
  if (find_name_after_key(config, "/BaseState") == "OFF") {
    for (const int id : doc.parse_ref_array_after_key(properties, "/OCGs")) off.insert(id);
    for (const int id : doc.parse_ref_array_after_key(config, "/ON")) off.erase(id);
  }
  for (const int id : doc.parse_ref_array_after_key(config, "/OFF")) off.insert(id);
  return off;
}

bool optional_content_hidden(KorPdfDocument& doc, const std::set<int>& off, int oc_id) {
  // With no group off nothing can be hidden, so the object is not even read.
  if (off.empty() || oc_id <= 0) return false;
  if (off.count(oc_id) != 0) return true;
  const std::string dict = doc.read_obj(oc_id).dict;
  if (find_name_after_key(dict, "/Type") != "OCMD") return false;
  std::vector<int> groups = doc.parse_ref_array_after_key(dict, "/OCGs");
  if (groups.empty()) return false;
  // Only the first kMaxMembershipGroups groups are counted, and the policies below compare against
  // this trimmed size.
  if (groups.size() > kMaxMembershipGroups) groups.resize(kMaxMembershipGroups);
  const size_t count_off = static_cast<size_t>(
      std::count_if(groups.begin(), groups.end(), [&](int id) { return off.count(id) != 0; }));
  // Each policy says when content shows, so the test is its inverse. With three groups of which
  // one is off, AllOn hides (1 > 0), AnyOff shows, AllOff hides (1 < 3) and AnyOn shows (1 != 3).
  // An unknown or absent /P is treated as AnyOn.
  const std::string policy = find_name_after_key(dict, "/P");
  if (policy == "AllOn") return count_off > 0;
  if (policy == "AnyOff") return count_off == 0;
  if (policy == "AllOff") return count_off < groups.size();
  return count_off == groups.size();  // AnyOn, the default
}

std::shared_ptr<const HiddenPropertyNames> hidden_property_names(KorPdfDocument& doc,
                                                                 const std::string& resources,
                                                                 const std::set<int>& off) {
  if (off.empty() || resources.empty()) return nullptr;
  const std::string properties = doc.find_resource_dict(resources, "/Properties", false);
  if (properties.empty()) return nullptr;
  auto hidden = std::make_shared<HiddenPropertyNames>();
  for (const auto& [name, id] : parse_resource_refs(properties)) {
    if (optional_content_hidden(doc, off, id)) hidden->insert(name);
  }
  // An empty result is returned as null, as the header promises.
  if (hidden->empty()) return nullptr;
  return hidden;
}

std::shared_ptr<const HiddenPropertyNames> page_hidden_property_names(KorPdfDocument& doc,
                                                                      int page_index) {
  // No document mutex: the walk only reads objects, each through the object cache's own lock.
  const std::set<int> off = groups_off(doc);
  if (off.empty()) return nullptr;
  return hidden_property_names(doc, doc.find_page_resources(page_index), off);
}

}  // namespace KorExtract
