#include "redact/stripped_lists.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

#include "pdf/dict_text.h"
#include "pdf/limits.h"
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"
#include "redact/dict_text_entries.h"

namespace korvane {

namespace {

using KorExtract::ObjectRevisions;
using KorExtract::PdfDictEntry;
using KorExtract::PdfValue;
using KorExtract::PdfValueKind;
using Path = KorListPath;

// Where a list is written.
struct ListPlace {
  int holder = 0;  // the object whose text holds it; 0: found nowhere
  Path path;       // from the holder's dictionary to the list; empty: the holder is the list
  // From the owner's resources dictionary to the list, when the list is written in place in it
  // (wherever that dictionary lives); empty otherwise.
  Path in_resources;
};

// The list `name` of the /Properties of owner's resources: a page's own, else its nearest
// ancestor's (as the page's resources are found), or a form's own.
ListPlace locate(KorExtract::KorPdfDocument& doc, int owner, bool is_page,
                 const std::string& name) {
  ListPlace place;
  int node = owner;
  std::string dict = doc.read_obj_dict(owner);
  DictTextValue resources = dict_text_value(dict, "Resources");
  for (int depth = 0; is_page && !resources.found && depth < KorExtract::limits::kMaxPageParentDepth;
       ++depth) {
    node = dict_text_value(dict, "Parent").ref;
    if (node <= 0) return {};
    dict = doc.read_obj_dict(node);
    resources = dict_text_value(dict, "Resources");
  }
  std::string resources_text = resources.text;
  place.holder = node;
  if (resources.ref > 0) {
    place.holder = resources.ref;
    resources_text = doc.read_obj_dict(resources.ref);
  } else if (resources.found) {
    place.path.push_back("Resources");
  } else {
    return {};
  }
  const DictTextValue properties = dict_text_value(resources_text, "Properties");
  std::string properties_text = properties.text;
  bool in_resources = true;
  if (properties.ref > 0) {
    place.holder = properties.ref;
    place.path.clear();
    properties_text = doc.read_obj_dict(properties.ref);
    in_resources = false;
  } else if (properties.found) {
    place.path.push_back("Properties");
  } else {
    return {};
  }
  const DictTextValue list = dict_text_value(properties_text, name);
  if (list.ref > 0) {
    place.holder = list.ref;
    place.path.clear();
    in_resources = false;
  } else if (list.found && list.text.compare(0, 2, "<<") == 0) {
    place.path.push_back(name);
  } else {
    return {};
  }
  if (in_resources) place.in_resources = {"Properties", name};
  return place;
}

// The dictionary of text that path leads to from the dictionary at the start of text, each
// step an entry written in place; none when a step is missing or does not close.
std::optional<PdfValue> dict_at(const std::string& text, const Path& path) {
  PdfValue dict = KorExtract::read_pdf_value(text, 0);
  if (dict.kind != PdfValueKind::kDict || !dict.closed) return std::nullopt;
  for (const std::string& key : path) {
    const std::optional<PdfDictEntry> entry = KorExtract::find_dict_entry(text, dict, key);
    if (!entry || entry->value.kind != PdfValueKind::kDict || !entry->value.closed) {
      return std::nullopt;
    }
    dict = entry->value;
  }
  return dict;
}

// The entry key of the dictionary at path in text; none when either is missing.
std::optional<PdfValue> value_at(const std::string& text, const Path& path,
                                 const std::string& key) {
  const std::optional<PdfValue> dict = dict_at(text, path);
  if (!dict) return std::nullopt;
  const std::optional<PdfDictEntry> entry = KorExtract::find_dict_entry(text, *dict, key);
  if (!entry || !entry->value.found()) return std::nullopt;
  return entry->value;
}

// text with the list at path written without its replacement text.
std::string strip_at(const std::string& text, const Path& path) {
  const std::optional<PdfValue> list = dict_at(text, path);
  if (!list) return text;
  return text.substr(0, list->begin) +
         without_replacement_text(std::string(list->text_in(text))) + text.substr(list->end);
}

// The replacement-text entries of the list at path in text, as ranges of text.
std::vector<std::pair<size_t, size_t>> replacement_ranges(const std::string& text,
                                                          const Path& path) {
  std::vector<std::pair<size_t, size_t>> out;
  const std::optional<PdfValue> list = dict_at(text, path);
  if (!list) return out;
  KorExtract::for_each_dict_entry(text, *list, [&](const PdfDictEntry& entry) {
    if (is_replacement_text_key(KorExtract::decode_pdf_name(entry.raw_key(text)))) {
      out.emplace_back(entry.key_begin, entry.value.found() ? entry.value.end : entry.key_end);
    }
    return true;
  });
  return out;
}

// The list's replacement text in one definition of the object holding it at path, blanked in
// place (spaces keep its dictionary whole); one in an object stream cannot be, and fails.
void blank_in(const ObjectRevisions::Definition& def, const KorExtract::KorPdfObject& obj,
              const Path& path, KorListUpdate& out) {
  const std::vector<std::pair<size_t, size_t>> ranges = replacement_ranges(obj.body, path);
  if (ranges.empty()) return;
  if (def.stream > 0 || obj.body_offset == KorExtract::KorPdfObject::kNowhere) {
    throw std::runtime_error(
        "redaction: the replacement text of removed marked content is stored in object "
        "stream " + std::to_string(def.stream) + ", where it cannot be overwritten");
  }
  for (const auto& [start, end] : ranges) {
    out.blanked.emplace_back(obj.body_offset + start, end - start);
  }
}

// Every definition of the holder in the file.
void blank_definitions(ObjectRevisions& revisions, int holder, const Path& path,
                       KorListUpdate& out) {
  for (const ObjectRevisions::Definition& def : revisions.definitions(holder)) {
    blank_in(def, revisions.read(holder, def), path, out);
  }
}

// The list where each version of its owner names it: a list may sit in a page's resources in
// one revision and in an object of its own in another. Each reference on the way is followed
// to every definition of what it names.
class ListInEveryVersion {
 public:
  ListInEveryVersion(ObjectRevisions& revisions, const std::string& name, KorListUpdate& out)
      : revisions_(revisions), steps_{"Resources", "Properties", name}, out_(out) {}

  // Every definition of the owner, a page (whose resources its ancestors may hold) or a form.
  void owner(int num, bool is_page) {
    for (const ObjectRevisions::Definition& def : revisions_.definitions(num)) {
      version(num, def, 0, {}, is_page ? 0 : -1);
    }
  }

 private:
  // The object num as def holds it, at steps_[step] from the dictionary at path in it;
  // parent_depth counts a page's ancestors (-1: no page).
  void version(int num, const ObjectRevisions::Definition& def, size_t step, const Path& path,
               int parent_depth) {
    if (!seen_.insert({def, step, path}).second) return;
    const KorExtract::KorPdfObject obj = revisions_.read(num, def, false);
    if (obj.empty()) return;
    if (step == steps_.size()) {
      blank_in(def, obj, path, out_);
      return;
    }
    const std::optional<PdfValue> value = value_at(obj.body, path, steps_[step]);
    if (!value) {
      // A page without resources of its own has those of its nearest ancestor with some.
      if (step == 0 && parent_depth >= 0 &&
          parent_depth < KorExtract::limits::kMaxPageParentDepth) {
        const std::optional<PdfValue> parent = value_at(obj.body, path, "Parent");
        if (parent && parent->ref_num > 0) every(parent->ref_num, 0, parent_depth + 1);
      }
      return;
    }
    if (value->kind == PdfValueKind::kDict) {
      Path inside = path;
      inside.push_back(steps_[step]);
      version(num, def, step + 1, inside, -1);
    } else if (value->kind == PdfValueKind::kReference && value->ref_num > 0) {
      every(value->ref_num, step + 1, -1);
    }
  }

  void every(int num, size_t step, int parent_depth) {
    for (const ObjectRevisions::Definition& def : revisions_.definitions(num)) {
      version(num, def, step, {}, parent_depth);
    }
  }

  ObjectRevisions& revisions_;
  const std::vector<std::string> steps_;
  KorListUpdate& out_;
  std::set<std::tuple<ObjectRevisions::Definition, size_t, Path>> seen_;
};

std::string object_text(int num, int gen, const std::string& body) {
  return std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
}

}  // namespace

std::string strip_lists(const std::string& resources, const std::vector<KorListPath>& paths) {
  std::string out = resources;
  for (const Path& path : paths) out = strip_at(out, path);
  return out;
}

KorListUpdate stripped_list_update(KorExtract::KorPdfDocument& doc, ObjectRevisions& revisions,
                                   const std::set<KorStrippedList>& lists,
                                   const std::set<int>& overwritten,
                                   const std::map<int, std::set<int>>& earlier_pages) {
  KorListUpdate out;
  std::set<std::pair<int, Path>> done;
  std::set<std::pair<int, std::string>> owners;  // and the list names walked in their versions
  std::map<int, std::pair<int, std::string>> rewritten;  // generation and dictionary
  for (const KorStrippedList& list : lists) {
    const bool is_page = list.form == 0;
    if (is_page && (list.page < 0 || static_cast<size_t>(list.page) >= doc.page_ids.size())) {
      continue;
    }
    if (!is_page && overwritten.count(list.form) == 0) continue;  // the original still names it
    const int owner = is_page ? doc.page_ids[static_cast<size_t>(list.page)] : list.form;
    const ListPlace place = locate(doc, owner, is_page, list.name);
    if (place.holder <= 0) continue;
    if (!place.in_resources.empty()) {
      if (is_page) {
        out.page_paths[list.page].push_back(place.in_resources);
      } else {
        out.copy_bases.resource_paths[list.form].push_back(place.in_resources);
      }
    }
    // A page of the call is written with its resources stripped.
    if (is_page && place.holder == owner) out.pages_holding.insert(list.page);
    if (owners.insert({owner, list.name}).second) {
      ListInEveryVersion versions(revisions, list.name, out);
      versions.owner(owner, is_page);
      if (const auto it = earlier_pages.find(list.page); is_page && it != earlier_pages.end()) {
        for (const int num : it->second) versions.owner(num, true);
      }
    }
    if (!done.insert({place.holder, place.path}).second) continue;
    blank_definitions(revisions, place.holder, place.path, out);
    if (place.holder == owner) {
      if (!is_page) {
        auto [it, added] = out.copy_bases.dicts.try_emplace(owner, doc.read_obj_dict(owner));
        it->second = strip_at(it->second, place.path);
      }
      continue;
    }
    // An object of its own, or a page tree node, written anew.
    auto [it, added] = rewritten.try_emplace(place.holder);
    if (added) {
      const KorExtract::KorPdfObject holder = doc.read_obj_without_data(place.holder);
      if (holder.has_stream || holder.dict.empty()) {
        rewritten.erase(it);
        continue;
      }
      it->second = {holder.gen, holder.dict};
    }
    std::string& body = it->second.second;
    body = place.path.empty() ? without_replacement_text(body) : strip_at(body, place.path);
  }
  for (const auto& [num, holder] : rewritten) {
    out.objects[num] = object_text(num, holder.first, holder.second);
  }
  return out;
}

}  // namespace korvane
