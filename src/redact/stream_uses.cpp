#include "redact/stream_uses.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"
#include "pdf/page_content_streams.h"
#include "pdf/ref_values.h"
#include "pdf/stream_decoder.h"
#include "redact/content_tokens.h"
#include "redact/paint_resources.h"
#include "redact/redact_limits.h"

namespace korvane {

namespace {

// Keys of the catalog and of its name dictionary whose trees draw nothing (destinations,
// outlines, structure); each may hold many thousands of objects.
bool draws_nothing(const std::string& key) {
  return key == "Pages" || key == "StructTreeRoot" || key == "Outlines" || key == "Dests";
}

// Whether a stream's dictionary makes it content that may name property lists.
bool is_drawing_stream(const std::string& dict) {
  return KorExtract::find_name_after_key(dict, "/Subtype") == "Form" ||
         KorExtract::find_dict_key(dict, "/PatternType") != std::string::npos;
}

// The names among names that content gives as the properties of a BDC operator.
void find_named_lists(const std::vector<uint8_t>& content, const std::set<std::string>& names,
                      std::set<std::string>& found) {
  Token token;
  std::string last_name;  // the operand just before, when it is a name
  size_t pos = 0;
  while (pos < content.size()) {
    const size_t next = next_content_token(content.data(), pos, content.size(), token);
    if (next <= pos) break;
    pos = next;
    if (token.type == Token::kOperator) {
      if (token.keyword == "BDC" && names.count(last_name) != 0) found.insert(last_name);
      last_name.clear();
    } else if (token.type != Token::kNone) {
      last_name = token.type == Token::kName ? resource_key(token.name) : std::string();
    }
  }
}

// The value text of each top-level entry of a dictionary, with its key (decoded, no slash).
template <typename Visit>
void for_each_value_text(const std::string& dict, Visit&& visit) {
  KorExtract::for_each_dict_entry(dict, [&](const KorExtract::PdfDictEntry& entry) {
    if (entry.value.found()) {
      visit(KorExtract::decode_pdf_name(entry.raw_key(dict)), entry.value.text_in(dict),
            entry.value);
    }
    return true;
  });
}

class UseWalk {
 public:
  UseWalk(KorExtract::KorPdfDocument& doc, const std::set<int>& candidates,
          const std::set<int>& skipped_forms, bool skips_masks,
          const std::set<std::string>& list_names,
          KorStreamUses& out)
      : doc_(doc), candidates_(candidates), skipped_forms_(skipped_forms),
        skips_masks_(skips_masks),
        list_names_(list_names), out_(out) {
    for (const int id : doc.page_ids) page_objects_.insert(id);
    budget_ = limits::kUseWalkVisitsPerObject *
                  (doc.xref_offsets.size() + doc.objstm_entries.size()) +
              limits::kUseWalkVisitsFloor;
  }

  // Every object text refers to, and what they refer to in turn.
  void walk_text(std::string_view text) {
    KorExtract::for_each_reference(text, [&](int num) { pending_.push_back(num); });
    drain();
  }

  void walk_catalog() {
    if (doc_.root_id <= 0) return;
    for_each_value_text(
        doc_.read_obj_dict(doc_.root_id),
        [&](const std::string& key, std::string_view value, const KorExtract::PdfValue& entry) {
          if (draws_nothing(key)) return;
          if (key != "Names") {
            walk_text(value);
            return;
          }
          for_each_value_text(dict_of(value, entry), [&](const std::string& tree,
                                                         std::string_view trees,
                                                         const KorExtract::PdfValue&) {
            if (!draws_nothing(tree)) walk_text(trees);
          });
        });
  }

  // A page's entries besides /Parent, /Resources and, when skip_contents, /Contents.
  void walk_page_entries(int page_num, bool skip_contents) {
    for_each_value_text(doc_.read_obj_dict(page_num),
                        [&](const std::string& key, std::string_view value,
                            const KorExtract::PdfValue&) {
                          if (key == "Parent" || key == "Resources") return;
                          if (skip_contents && key == "Contents") return;
                          walk_text(value);
                        });
  }

  // Resources that redacted content runs with: the forms, patterns and soft-mask groups only
  // redacted placements drew are not drawn through them any more.
  void walk_redacted_resources(const std::string& resources) {
    for_each_value_text(resources, [&](const std::string& key, std::string_view value,
                                       const KorExtract::PdfValue& entry) {
      if (key == "ExtGState" && skips_masks_) {
        walk_skipping(dict_of(value, entry), 0);
        return;
      }
      if (key != "XObject" && key != "Pattern") {
        walk_text(value);
        return;
      }
      for (const auto& [name, num] : KorExtract::parse_resource_refs(dict_of(value, entry))) {
        if (skipped_forms_.count(num) == 0) {
          pending_.push_back(num);
          drain();
        }
      }
    });
  }

  // The references of text but the skipped streams, through the dictionaries that lead to
  // them (a graphics state, its /SMask), which are read without being marked walked: another
  // use of the same state still reaches the group it names.
  void walk_skipping(std::string_view text, int depth) {
    std::vector<int> refs;
    KorExtract::for_each_reference(text, [&](int num) { refs.push_back(num); });
    for (const int num : refs) {
      if (skipped_forms_.count(num) != 0) continue;
      if (depth < 2 && num > 0 && page_objects_.count(num) == 0) {
        spend_visit();
        const KorExtract::KorPdfObject obj = doc_.read_obj_without_data(num);
        if (!obj.has_stream) {
          walk_skipping(obj.body, depth + 1);
          continue;
        }
      }
      pending_.push_back(num);
      drain();
    }
  }

  // The resources of a page outside the call, which count only while its content draws
  // anything. Its content is decoded only when the resources lead to a stream the update
  // would otherwise replace, or when property lists are looked for.
  void walk_outside_page_resources(int page_index) {
    const std::string resources = doc_.find_page_resources(page_index);
    if (resources.empty()) return;
    if (list_names_.empty()) {
      std::set<int> local_visited;
      std::set<int> reached;
      dry_ = true;
      visited_now_ = &local_visited;
      reached_now_ = &reached;
      walk_text(resources);
      dry_ = false;
      visited_now_ = &visited_;
      reached_now_ = &out_.used;
      if (reached.empty()) {
        // Nothing below these objects leads to a stream still unused: never walked again.
        clean_.insert(local_visited.begin(), local_visited.end());
        return;
      }
    }
    bool decoded = true;
    const std::vector<uint8_t> content = KorExtract::page_content_checked(doc_, page_index, decoded);
    if (content.empty()) return;  // draws nothing, for every reader
    if (!list_names_.empty()) find_named_lists(content, list_names_, out_.named_lists);
    walk_text(resources);
  }

 private:
  // The dictionary a value (whose text is text) is: written in place, or the object it names.
  std::string dict_of(std::string_view text, const KorExtract::PdfValue& value) {
    if (value.kind == KorExtract::PdfValueKind::kDict) return std::string(text);
    if (value.kind == KorExtract::PdfValueKind::kReference && value.ref_num > 0) {
      return doc_.read_obj_dict(value.ref_num);
    }
    return {};
  }

  void drain() {
    while (!pending_.empty()) {
      const int num = pending_.back();
      pending_.pop_back();
      step(num);
    }
  }

  void spend_visit() {
    if (budget_ == 0) {
      throw std::runtime_error(
          "redaction: the file's objects are too many to find what else uses the replaced data");
    }
    --budget_;
  }

  void step(int num) {
    if (num <= 0 || !visited_now_->insert(num).second) return;
    if (dry_ && (visited_.count(num) != 0 || clean_.count(num) != 0)) return;
    spend_visit();
    if (candidates_.count(num) != 0 && out_.used.count(num) == 0) reached_now_->insert(num);
    // Pages are walked as pages: a link or an annotation leads to one, not through it.
    if (page_objects_.count(num) != 0) return;
    const KorExtract::KorPdfObject obj = doc_.read_obj_without_data(num);
    if (obj.has_stream) {
      KorExtract::for_each_reference(obj.dict, [&](int n) { pending_.push_back(n); });
      if (!dry_ && !list_names_.empty() && is_drawing_stream(obj.dict)) {
        const auto full = doc_.read_shared_obj(num);
        find_named_lists(KorExtract::decode_stream(full->stream, full->dict, &doc_), list_names_,
                         out_.named_lists);
      }
      return;
    }
    if (KorExtract::find_name_after_key(obj.dict, "/Type") == "Pages") return;
    KorExtract::for_each_reference(obj.body, [&](int n) { pending_.push_back(n); });
  }

  KorExtract::KorPdfDocument& doc_;
  const std::set<int>& candidates_;
  const std::set<int>& skipped_forms_;
  const bool skips_masks_;  // some skipped stream is a soft mask's group
  const std::set<std::string>& list_names_;
  KorStreamUses& out_;
  std::set<int> page_objects_;
  std::set<int> visited_;
  std::set<int> clean_;  // walked, with no unused candidate below
  std::set<int>* visited_now_ = &visited_;
  std::set<int>* reached_now_ = &out_.used;
  bool dry_ = false;
  size_t budget_ = 0;
  std::vector<int> pending_;
};

}  // namespace

KorStreamUses find_stream_uses(KorExtract::KorPdfDocument& doc, const std::set<int>& call_pages,
                               const KorRedactedForms& forms, const std::set<int>& candidates,
                               const std::set<std::string>& list_names) {
  KorStreamUses out;
  if (candidates.empty() && list_names.empty()) return out;
  std::set<int> skipped_forms;
  bool skips_masks = false;
  for (const KorRedactedForm& copy : forms.copies) {
    if (forms.kept.count(copy.original) != 0) continue;
    skipped_forms.insert(copy.original);
    if (copy.kind == KorCopyKind::kSoftMask) skips_masks = true;
  }
  for (const int kept : forms.kept) {
    if (candidates.count(kept) != 0) out.used.insert(kept);
  }
  UseWalk walk(doc, candidates, skipped_forms, skips_masks, list_names, out);
  walk.walk_catalog();
  std::set<int> copied;
  for (const KorRedactedForm& copy : forms.copies) {
    if (!copied.insert(copy.original).second) continue;
    const std::string dict = doc.read_obj_dict(copy.original);
    for_each_value_text(dict, [&](const std::string& key, std::string_view value,
                                  const KorExtract::PdfValue&) {
      if (key != "Resources") walk.walk_text(value);
    });
    walk.walk_redacted_resources(form_own_resources(doc, dict));
  }
  for (size_t i = 0; i < doc.page_ids.size(); ++i) {
    const int index = static_cast<int>(i);
    const bool in_call = call_pages.count(index) != 0;
    walk.walk_page_entries(doc.page_ids[i], in_call);
    if (in_call) walk.walk_redacted_resources(doc.find_page_resources(index));
  }
  // Last: the walks above make most of what these resources lead to known already.
  for (size_t i = 0; i < doc.page_ids.size(); ++i) {
    const int index = static_cast<int>(i);
    if (call_pages.count(index) == 0) walk.walk_outside_page_resources(index);
  }
  return out;
}

}  // namespace korvane
