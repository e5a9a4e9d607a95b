#include "redact/drawn_streams.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "fonts/font_limits.h"
#include "pdf/dict_text.h"
#include "pdf/limits.h"
#include "pdf/pdf_values.h"
#include "pdf/ref_values.h"
#include "pdf/stream_decoder.h"
#include "redact/content_rewriter.h"
#include "redact/dict_text_entries.h"
#include "redact/paint_resources.h"
#include "redact/redact_limits.h"

namespace korvane {

namespace {

using KorExtract::KorPdfObject;
using KorExtract::ObjectRevisions;

// What an object is met as: each is walked once per role, again only where met at a smaller
// form depth (the bound cuts less below it).
enum class Role : uint8_t {
  kContents,
  kResources,
  kXObjects,
  kPatterns,
  kStates,
  kState,
  kMask,
  kStream,
};

// A version of a stream that draws resources by name.
struct Drawer {
  int num;
  const ObjectRevisions::Definition* def;
};

class DrawnStreams {
 public:
  DrawnStreams(KorExtract::KorPdfDocument& doc, ObjectRevisions& revisions)
      : doc_(doc), revisions_(revisions) {}

  // Every version of page object num, of the page at index.
  void page(int index, int num) {
    index_ = index;
    if (num < 0) {
      // A page some revision writes inside /Kids: its text is the document's, whichever
      // revision holds it.
      page_version(doc_.read_obj(num), 0);
      return;
    }
    if (!enter_node(num, 0)) return;
    for (const Version& version : versions(num)) page_version(version.obj, 0);
  }

  KorDrawnStreams out;

 private:
  struct Version {
    ObjectRevisions::Definition def;
    KorPdfObject obj;  // its dictionary and body; a stream's data stays in the file
  };

  // Every definition of num, read once.
  const std::vector<Version>& versions(int num) {
    auto [it, added] = versions_.try_emplace(num);
    if (!added || num <= 0) return it->second;
    for (const ObjectRevisions::Definition& def : revisions_.definitions(num)) {
      if (reads_left_ == 0) {
        throw std::runtime_error(
            "redaction: the earlier revisions of the page hold too many objects to check");
      }
      --reads_left_;
      KorPdfObject obj = revisions_.read(num, def, false);
      if (!obj.empty()) it->second.push_back({def, std::move(obj)});
    }
    return it->second;
  }

  // Whether num is to be walked in role at form depth: not walked before at that depth or
  // above it. At the bound every use is looked at, since whether it fails depends on its
  // drawer.
  bool enter(int num, Role role, int depth) {
    if (num <= 0) return false;
    if (depth >= KorExtract::kMaxFormDepth) return true;
    auto [it, added] = walked_.try_emplace(std::make_pair(num, role), depth);
    if (added) return true;
    if (it->second <= depth) return false;
    it->second = depth;
    return true;
  }

  // The same for a page or an ancestor of one, parent_depth levels above the page.
  bool enter_node(int num, int parent_depth) {
    if (num <= 0) return false;
    auto [it, added] = nodes_.try_emplace(num, parent_depth);
    if (added) return true;
    if (it->second <= parent_depth) return false;
    it->second = parent_depth;
    return true;
  }

  // The dictionaries a value stands for: itself, or every version of the object it names.
  std::vector<std::string> dicts_of(const DictTextValue& value, Role role, int depth) {
    std::vector<std::string> out;
    if (value.ref > 0) {
      if (!enter(value.ref, role, depth)) return out;
      for (const Version& version : versions(value.ref)) out.push_back(version.obj.dict);
    } else if (!value.text.empty()) {
      out.push_back(value.text);
    }
    return out;
  }

  void page_version(const KorPdfObject& page, int parent_depth) {
    if (parent_depth == 0) contents(dict_text_value(page.dict, "Contents"));
    const DictTextValue resources = dict_text_value(page.dict, "Resources");
    if (resources.found) {
      for (const std::string& dict : dicts_of(resources, Role::kResources, 0)) {
        resources_dict(dict, 0, nullptr);
      }
      return;
    }
    // Inherited from the nearest ancestor that holds some.
    if (parent_depth >= KorExtract::limits::kMaxPageParentDepth) return;
    const int parent = dict_text_value(page.dict, "Parent").ref;
    if (!enter_node(parent, parent_depth + 1)) return;
    for (const Version& node : versions(parent)) page_version(node.obj, parent_depth + 1);
  }

  void contents(const DictTextValue& value) {
    std::vector<int> refs;
    if (value.ref > 0) refs.push_back(value.ref);
    KorExtract::for_each_reference(value.text, [&](int n) { refs.push_back(n); });
    for (const int num : refs) {
      if (!enter(num, Role::kContents, 0)) continue;
      for (const Version& version : versions(num)) {
        if (version.obj.has_stream) {
          out.drawn.insert(num);
          continue;
        }
        // An array object: the streams it names.
        KorExtract::for_each_reference(version.obj.body, [&](int n) {
          for (const Version& stream : versions(n)) {
            if (stream.obj.has_stream) out.drawn.insert(n);
          }
        });
      }
    }
  }

  // The forms, tiling patterns and soft-mask groups that resources name for streams at form
  // depth, and theirs in turn; drawer is the stream whose resources they are (null: a page).
  void resources_dict(const std::string& resources, int depth, const Drawer* drawer) {
    for (const std::string& xobjects :
         dicts_of(dict_text_value(resources, "XObject"), Role::kXObjects, depth)) {
      for (const auto& [name, num] : KorExtract::parse_resource_refs(xobjects)) {
        content_stream(num, depth, drawer, name, Kind::kForm);
      }
    }
    for (const std::string& patterns :
         dicts_of(dict_text_value(resources, "Pattern"), Role::kPatterns, depth)) {
      for (const auto& [name, num] : KorExtract::parse_resource_refs(patterns)) {
        content_stream(num, depth, drawer, name, Kind::kPattern);
      }
    }
    for (const std::string& states :
         dicts_of(dict_text_value(resources, "ExtGState"), Role::kStates, depth)) {
      KorExtract::for_each_dict_entry(states, [&](const KorExtract::PdfDictEntry& entry) {
        DictTextValue state;
        if (entry.value.kind == KorExtract::PdfValueKind::kReference) {
          state.ref = entry.value.ref_num;
        } else if (entry.value.kind == KorExtract::PdfValueKind::kDict) {
          state.text.assign(entry.value.text_in(states));
        }
        const std::string name = resource_key(std::string(entry.raw_key(states)));
        for (const std::string& dict : dicts_of(state, Role::kState, depth)) {
          for (const std::string& mask :
               dicts_of(dict_text_value(dict, "SMask"), Role::kMask, depth)) {
            content_stream(dict_text_value(mask, "G").ref, depth, drawer, name,
                           Kind::kMaskGroup);
          }
        }
        return true;
      });
    }
  }

  enum class Kind { kForm, kPattern, kMaskGroup };

  static bool is_kind(const std::string& dict, Kind kind) {
    switch (kind) {
      case Kind::kForm:
        return KorExtract::find_name_after_key(dict, "/Subtype") == "Form";
      case Kind::kPattern:
        return KorExtract::find_number_after_key(dict, "/PatternType", 0) == 1;
      case Kind::kMaskGroup:
        return true;
    }
    return false;
  }

  // Every version of object num that is a content stream of the kind is drawn, with what its
  // own resources name. Past the depth bound it is read by no pass: a drawer whose content
  // draws it fails the page.
  void content_stream(int num, int depth, const Drawer* drawer, const std::string& name,
                      Kind kind) {
    if (!enter(num, Role::kStream, depth)) return;
    for (const Version& version : versions(num)) {
      if (!version.obj.has_stream || !is_kind(version.obj.dict, kind)) continue;
      if (depth >= KorExtract::kMaxFormDepth) {
        if (drawer != nullptr && draws(*drawer, name, kind)) {
          out.failures.emplace(index_, forms_too_deep_reason());
        }
        return;
      }
      out.drawn.insert(num);
      const Drawer self{num, &version.def};
      for (const std::string& own :
           dicts_of(dict_text_value(version.obj.dict, "Resources"), Role::kResources,
                    depth + 1)) {
        resources_dict(own, depth + 1, &self);
      }
    }
  }

  // Whether the drawer's content draws the resource name as the kind: resources may name
  // more than their content draws (one dictionary shared by many forms).
  bool draws(const Drawer& drawer, const std::string& name, Kind kind) {
    const auto emplaced = drawn_names_.try_emplace(drawer.def->offset);
    auto& names = emplaced.first->second;
    if (emplaced.second) {
      const KorPdfObject obj = revisions_.read(drawer.num, *drawer.def);
      const std::vector<uint8_t> content =
          KorExtract::decode_stream(obj.stream, obj.dict, &doc_);
      for_each_named_operator(content, [&](const std::string& keyword, const std::string& name) {
        names.emplace(keyword, name);
      });
    }
    const auto has = [&](const char* op) { return names.count({op, name}) != 0; };
    switch (kind) {
      case Kind::kForm:
        return has("Do");
      case Kind::kPattern:
        return has("scn") || has("SCN");
      case Kind::kMaskGroup:
        return has("gs");
    }
    return false;
  }

  KorExtract::KorPdfDocument& doc_;
  ObjectRevisions& revisions_;
  int index_ = 0;
  std::map<int, std::vector<Version>> versions_;
  std::map<std::pair<int, Role>, int> walked_;  // the smallest depth walked at
  std::map<int, int> nodes_;                    // the smallest parent depth walked at
  // (operator, name) pairs each drawer's content holds, by the place of its definition.
  std::map<uint64_t, std::set<std::pair<std::string, std::string>>> drawn_names_;
  size_t reads_left_ = limits::kMaxRevisionObjectReads;
};

}  // namespace

KorDrawnStreams streams_drawn_in_any_revision(KorExtract::KorPdfDocument& doc,
                                              ObjectRevisions& revisions,
                                              const std::set<int>& pages,
                                              const std::map<int, std::set<int>>& earlier) {
  DrawnStreams walk(doc, revisions);
  for (const int index : pages) {
    if (index < 0 || static_cast<size_t>(index) >= doc.page_ids.size()) continue;
    walk.page(index, doc.page_ids[static_cast<size_t>(index)]);
    if (const auto it = earlier.find(index); it != earlier.end()) {
      for (const int num : it->second) walk.page(index, num);
    }
  }
  return std::move(walk.out);
}

}  // namespace korvane
