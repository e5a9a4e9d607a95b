/*
 * Resolves marked-content property-list names to dictionary text for the page (form 0) or for a
 * form, reading each /Properties dictionary once into a cache keyed by form id. property_list
 * answers no value when the form lacks its own resources, an empty string for an unknown name, and
 * otherwise the in-place dictionary or the referenced object's dictionary.
 */
#include "redact/property_lists.h"

#include <mutex>

#include "pdf/dict_text.h"
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"
#include "redact/form_copies.h"

namespace korvane {

void DocumentPropertyLists::read_entries(const std::string& dict, Entries& out) {
  KorExtract::for_each_dict_entry(dict, [&](const KorExtract::PdfDictEntry& found) {
    const KorExtract::PdfValue& value = found.value;
    // Content names a list by its decoded name; a name written twice counts by its last entry.
    std::string name = KorExtract::decode_pdf_name(found.raw_key(dict));
    Entry entry;
    if (value.kind == KorExtract::PdfValueKind::kDict) {
      entry.dict.assign(value.text_in(dict));
    } else if (value.kind == KorExtract::PdfValueKind::kReference && value.ref_num > 0) {
      entry.ref = value.ref_num;
    } else {
      // An unusable later entry removes an earlier one under the same name.
      out.erase(name);
      return true;
    }
    out.insert_or_assign(std::move(name), std::move(entry));
    return true;
  });
}

std::shared_ptr<const DocumentPropertyLists::Entries> DocumentPropertyLists::entries(int form_id) {
  auto it = entries_.find(form_id);
  if (it != entries_.end()) return it->second;
  std::shared_ptr<Entries> found;
  {
    // One lock for the walk, as the resource getters take it.
    std::lock_guard<std::recursive_mutex> lock(doc_.mutex);
    std::string resources;
    if (form_id == 0) {
      resources = doc_.find_page_resources(page_index_);
    } else {
      resources = form_own_resources(doc_, doc_.read_obj_dict(form_id));
    }
    // The page always gets a map, even an empty one; a form without its own resources gets null,
    // and that null is cached too.
    if (form_id == 0 || !resources.empty()) {
      found = std::make_shared<Entries>();
      if (!resources.empty()) {
        const std::string properties = doc_.find_resource_dict(resources, "/Properties", false);
        read_entries(properties, *found);
      }
    }
  }
  entries_.emplace(form_id, found);
  return found;
}

std::optional<std::string> DocumentPropertyLists::property_list(int form_id,
                                                                const std::string& name) {
  const std::shared_ptr<const Entries> all = entries(form_id);
  if (!all) return std::nullopt;
  auto entry = all->find(name);
  // An empty string means the name is absent, unlike no value, which means there are no resources.
  if (entry == all->end()) return std::string();
  if (entry->second.ref > 0) return doc_.read_obj(entry->second.ref).dict;
  return entry->second.dict;
}

}  // namespace korvane
