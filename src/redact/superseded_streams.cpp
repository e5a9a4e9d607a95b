#include "redact/superseded_streams.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fonts/font_limits.h"
#include "pdf/dict_text.h"
#include "pdf/limits.h"
#include "pdf/pdf_values.h"
#include "pdf/ref_values.h"
#include "redact/dict_text_entries.h"
#include "redact/redact_limits.h"

namespace korvane {

namespace {

using KorExtract::ObjectRevisions;

bool holds_other_objects(const std::string& dict) {
  const std::string type = KorExtract::find_name_after_key(dict, "/Type");
  return type == "ObjStm" || type == "XRef";
}

// Walks the versions of the objects a page draws, each definition of each object once.
class DrawnStreams {
 public:
  DrawnStreams(KorExtract::KorPdfDocument& doc, ObjectRevisions& revisions)
      : doc_(doc), revisions_(revisions) {}

  void page(int num) {
    for (const KorExtract::KorPdfObject& version : versions(num)) page_version(version, 0);
  }

  std::set<int> drawn;

 private:
  // Every definition of num, read; nothing when num was read before. A number named by every
  // version of a page (its parent, its font) is looked up once, not once for each.
  std::vector<KorExtract::KorPdfObject> versions(int num) {
    std::vector<KorExtract::KorPdfObject> out;
    if (num <= 0 || !expanded_.insert(num).second) return out;
    for (const ObjectRevisions::Definition& def : revisions_.definitions(num)) {
      if (reads_left_ == 0) {
        throw std::runtime_error(
            "redaction: the earlier revisions of the page hold too many objects to check");
      }
      --reads_left_;
      KorExtract::KorPdfObject obj = revisions_.read(num, def, false);
      if (!obj.empty()) out.push_back(std::move(obj));
    }
    return out;
  }

  // The dictionaries a value stands for: itself, or every version of the object it names.
  std::vector<std::string> dicts_of(const DictTextValue& value) {
    std::vector<std::string> out;
    if (value.ref > 0) {
      for (const KorExtract::KorPdfObject& obj : versions(value.ref)) out.push_back(obj.dict);
    } else if (!value.text.empty()) {
      out.push_back(value.text);
    }
    return out;
  }

  void page_version(const KorExtract::KorPdfObject& page, int parent_depth) {
    if (parent_depth == 0) contents(dict_text_value(page.dict, "Contents"));
    const DictTextValue resources = dict_text_value(page.dict, "Resources");
    if (resources.found) {
      for (const std::string& dict : dicts_of(resources)) resources_dict(dict, 0);
      return;
    }
    // Inherited from the nearest ancestor that holds some.
    if (parent_depth >= KorExtract::limits::kMaxPageParentDepth) return;
    const DictTextValue parent = dict_text_value(page.dict, "Parent");
    for (const KorExtract::KorPdfObject& node : versions(parent.ref)) {
      page_version(node, parent_depth + 1);
    }
  }

  void contents(const DictTextValue& value) {
    std::vector<int> refs;
    if (value.ref > 0) refs.push_back(value.ref);
    KorExtract::for_each_reference(value.text, [&](int n) { refs.push_back(n); });
    for (const int num : refs) {
      for (const KorExtract::KorPdfObject& obj : versions(num)) {
        if (obj.has_stream) {
          drawn.insert(num);
        } else {
          // An array object: the streams it names.
          KorExtract::for_each_reference(obj.body, [&](int n) {
            for (const KorExtract::KorPdfObject& stream : versions(n)) {
              if (stream.has_stream) drawn.insert(n);
            }
          });
        }
      }
    }
  }

  // The forms, tiling patterns and soft-mask groups that resources name, and theirs in turn.
  void resources_dict(const std::string& resources, int depth) {
    for (const std::string& xobjects : dicts_of(dict_text_value(resources, "XObject"))) {
      for (const auto& [name, num] : KorExtract::parse_resource_refs(xobjects)) {
        content_stream(num, depth, [](const std::string& dict) {
          return KorExtract::find_name_after_key(dict, "/Subtype") == "Form";
        });
      }
    }
    for (const std::string& patterns : dicts_of(dict_text_value(resources, "Pattern"))) {
      for (const auto& [name, num] : KorExtract::parse_resource_refs(patterns)) {
        content_stream(num, depth, [](const std::string& dict) {
          return KorExtract::find_number_after_key(dict, "/PatternType", 0) == 1;
        });
      }
    }
    for (const std::string& states : dicts_of(dict_text_value(resources, "ExtGState"))) {
      KorExtract::for_each_dict_entry(states, [&](const KorExtract::PdfDictEntry& entry) {
        DictTextValue state;
        if (entry.value.kind == KorExtract::PdfValueKind::kReference) {
          state.ref = entry.value.ref_num;
        } else if (entry.value.kind == KorExtract::PdfValueKind::kDict) {
          state.text.assign(entry.value.text_in(states));
        }
        for (const std::string& dict : dicts_of(state)) {
          for (const std::string& mask : dicts_of(dict_text_value(dict, "SMask"))) {
            content_stream(dict_text_value(mask, "G").ref, depth, [](const std::string&) {
              return true;
            });
          }
        }
        return true;
      });
    }
  }

  // Every version of object num that is a content stream of the kind is drawn, with what its
  // own resources name.
  template <typename IsKind>
  void content_stream(int num, int depth, IsKind&& is_kind) {
    for (const KorExtract::KorPdfObject& stream : versions(num)) {
      if (!stream.has_stream || !is_kind(stream.dict)) continue;
      drawn.insert(num);
      if (depth + 1 >= KorExtract::kMaxFormDepth) continue;
      for (const std::string& own : dicts_of(dict_text_value(stream.dict, "Resources"))) {
        resources_dict(own, depth + 1);
      }
    }
  }

  KorExtract::KorPdfDocument& doc_;
  ObjectRevisions& revisions_;
  std::set<int> expanded_;
  size_t reads_left_ = limits::kMaxRevisionObjectReads;
};

// Where the data of the stream object defined at offset lies, as the object reader finds it.
// Object and cross-reference streams are never blanked.
std::optional<std::pair<uint64_t, uint64_t>> stream_data_at(KorExtract::KorPdfDocument& doc,
                                                            int num, uint64_t offset) {
  if (offset >= doc.size) return std::nullopt;
  const KorExtract::KorPdfObject obj = doc.read_obj_from_offset(num, static_cast<size_t>(offset));
  if (obj.num != num || !obj.has_stream || obj.stream.empty() ||
      obj.stream_offset == KorExtract::KorPdfObject::kNowhere || holds_other_objects(obj.dict)) {
    return std::nullopt;
  }
  return std::make_pair(static_cast<uint64_t>(obj.stream_offset),
                        static_cast<uint64_t>(obj.stream.size()));
}

}  // namespace

std::set<int> streams_drawn_in_any_revision(KorExtract::KorPdfDocument& doc,
                                            ObjectRevisions& revisions,
                                            const std::set<int>& pages) {
  DrawnStreams walk(doc, revisions);
  for (const int index : pages) {
    if (index < 0 || static_cast<size_t>(index) >= doc.page_ids.size()) continue;
    walk.page(doc.page_ids[static_cast<size_t>(index)]);
  }
  return walk.drawn;
}

KorExtract::SupersededData find_superseded_data(KorExtract::KorPdfDocument& doc,
                                                ObjectRevisions& revisions,
                                                const std::set<int>& drawn,
                                                const std::set<int>& used,
                                                const std::set<int>& rewritten) {
  KorExtract::SupersededData out;
  std::set<int> superseded = drawn;
  superseded.insert(rewritten.begin(), rewritten.end());
  for (const int num : superseded) {
    if (num <= 0) continue;
    const std::optional<uint64_t> current = doc.object_offset(num);
    const bool in_use = used.count(num) != 0;
    if (!in_use && rewritten.count(num) == 0 && current) {
      // A number the newest revision uses for another kind of object (a dictionary, an object
      // or cross-reference stream) keeps that object; its earlier streams are blanked all the
      // same.
      const KorExtract::KorPdfObject obj = doc.read_obj_without_data(num);
      if (obj.has_stream && !holds_other_objects(obj.dict)) {
        out.null_objects.emplace_back(num, obj.gen);
      }
    }
    for (const uint64_t offset : revisions.offsets(num)) {
      if (in_use && current && *current == offset) continue;  // what the newest revision reads
      if (const auto range = stream_data_at(doc, num, offset)) out.blanked.push_back(*range);
    }
  }
  return out;
}

std::vector<std::pair<uint64_t, uint64_t>> stream_data_ranges(KorExtract::KorPdfDocument& doc,
                                                              const std::set<int>& nums) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (const auto& [num, offsets] : KorExtract::object_definition_offsets(doc, nums)) {
    for (const uint64_t offset : offsets) {
      if (const auto range = stream_data_at(doc, num, offset)) ranges.push_back(*range);
    }
  }
  return ranges;
}

}  // namespace korvane
