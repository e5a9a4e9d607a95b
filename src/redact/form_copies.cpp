/*
 * Turns redacted copies of forms, tiling patterns and soft-mask groups into the objects of an
 * incremental update. KorRedactedForms::add keeps one copy per distinct content.
 * merge_redacted_forms moves each page's copies into the call-wide set and remaps their draw
 * indices, and drop_undrawn then prunes the copies that top_draws cannot reach. form_copy_update
 * numbers every copy, writes it as a stream whose resources name the copies it draws, and rewrites
 * each page's resources to name its own drawn copies. All of this relies on every copy coming
 * after the copies it draws.
 */
#include "redact/form_copies.h"

#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "pdf/dict_text.h"
#include "redact/dict_text_entries.h"

namespace korvane {

namespace {

// Only the original and the content are hashed; copies that differ only in kind, draws, state or
// mask share a bucket and are told apart by same_copy.
uint64_t copy_hash(const KorRedactedForm& copy) {
  uint64_t h = 1469598103934665603ull ^ static_cast<uint32_t>(copy.original);
  for (const uint8_t b : copy.content) h = (h ^ b) * 1099511628211ull;
  return h;
}

bool same_copy(const KorRedactedForm& a, const KorRedactedForm& b) {
  return a.original == b.original && a.kind == b.kind && a.draws == b.draws &&
         a.content == b.content && a.state == b.state && a.mask == b.mask;
}

// kForm breaks out of the switch and so reaches the /XObject return below, as any other value
// would.
const char* category_of(KorCopyKind kind) {
  switch (kind) {
    case KorCopyKind::kPattern: return "/Pattern";
    case KorCopyKind::kSoftMask: return "/ExtGState";
    case KorCopyKind::kForm: break;
  }
  return "/XObject";
}

std::string reference(int num) { return std::to_string(num) + " 0 R"; }

// The value that names a copy in its category: a reference to the copied stream, or for a
// soft mask a graphics state of its own whose mask draws the copy.
std::string copy_entry(const KorRedactedForm& copy, int number) {
  // For a soft mask, /G of its mask is set to the copy, then that mask is set as /SMask of its
  // graphics state. The result is parsed back, and the call throws unless /G now refers to the
  // copy.
  if (copy.kind != KorCopyKind::kSoftMask) return reference(number);
  const std::string mask = KorExtract::set_dict_value(copy.mask, "/G", reference(number));
  const std::string state = KorExtract::set_dict_value(copy.state, "/SMask", mask);
  if (dict_text_value(dict_text_value(state, "SMask").text, "G").ref != number) {
    throw std::runtime_error("redaction: a soft mask that cannot be rewritten");
  }
  return state;
}

// resources with the drawn copies added to the dictionary of their category (a new one
// written in place); the dictionary it had, wherever it lives, is left as it is.
std::string resources_drawing(KorExtract::KorPdfDocument& doc, std::string resources,
                              const KorRedactDrawnCopies& draws, const KorRedactedForms& forms,
                              const std::vector<int>& numbers) {
  // Empty resources start as an empty dictionary so that categories can be set into it.
  if (resources.empty()) resources = "<< >>";
  // Entries are grouped so that each category's dictionary is rewritten once, with all its new
  // names.
  std::map<std::string, std::string> added;  // by category
  for (const auto& [name, index] : draws) {
    const KorRedactedForm& copy = forms.copies.at(index);
    added[category_of(copy.kind)] += " /" + name + " " + copy_entry(copy, numbers.at(index));
  }
  for (const auto& [category, entries] : added) {
    std::string dict = doc.find_resource_dict(resources, category, false);
    if (dict.empty()) dict = "<< >>";
    // A copy name already present in its category would clash with the existing entry, so the call
    // throws rather than write it.
    for (const auto& [name, index] : draws) {
      if (category_of(forms.copies.at(index).kind) == category &&
          KorExtract::find_dict_key(dict, "/" + name) != std::string::npos) {
        throw std::runtime_error("redaction: the resource name " + name + " is taken");
      }
    }
    // Entries go before the final ">>": "<< /F1 5 0 R >>" plus " /KvRedacted0 12 0 R" gives "<<
    // /F1 5 0 R  /KvRedacted0 12 0 R >>".
    dict.insert(dict.rfind(">>"), entries + " ");
    std::string out = KorExtract::set_dict_value(resources, category, dict);
    // An unchanged text means the category could not be set, so the call throws.
    if (out == resources) {
      throw std::runtime_error("redaction: resources that cannot be rewritten");
    }
    resources = std::move(out);
  }
  return resources;
}

}  // namespace

std::string form_own_resources(KorExtract::KorPdfDocument& doc, const std::string& dict) {
  std::string own;
  // An indirect /Resources is read from its object. When that yields nothing, a dictionary written
  // inline is looked for instead.
  const int ref = KorExtract::KorPdfDocument::parse_ref_id_after_key(dict, "/Resources");
  if (ref > 0) own = doc.read_obj(ref).dict;
  if (own.empty()) KorExtract::find_dict_after_key(dict, "/Resources", own);
  return own;
}

size_t KorRedactedForms::add(KorRedactedForm copy) {
  const uint64_t h = copy_hash(copy);
  // Scans the bucket, so identical copies from different pages or placements share one index and
  // one object.
  for (auto [it, end] = by_hash.equal_range(h); it != end; ++it) {
    if (same_copy(copies[it->second], copy)) return it->second;
  }
  copies.push_back(std::move(copy));
  by_hash.emplace(h, copies.size() - 1);
  return copies.size() - 1;
}

// Marks the copies reachable from top_draws with a depth-first walk; the drawn check stops
// revisits. Kept copies are then compacted in their old order, so each copy still follows the
// copies it draws, and their draw indices are remapped through moved_to.
void KorRedactedForms::drop_undrawn() {
  std::vector<bool> drawn(copies.size(), false);
  std::vector<size_t> next;
  for (const auto& [name, index] : top_draws) next.push_back(index);
  while (!next.empty()) {
    const size_t index = next.back();
    next.pop_back();
    if (drawn.at(index)) continue;
    drawn[index] = true;
    for (const auto& [name, inner] : copies[index].draws) next.push_back(inner);
  }
  std::vector<size_t> moved_to(copies.size(), 0);
  std::vector<KorRedactedForm> kept_copies;
  by_hash.clear();
  for (size_t i = 0; i < copies.size(); ++i) {
    if (!drawn[i]) continue;
    moved_to[i] = kept_copies.size();
    by_hash.emplace(copy_hash(copies[i]), kept_copies.size());
    kept_copies.push_back(std::move(copies[i]));
  }
  for (KorRedactedForm& copy : kept_copies) {
    for (auto& [name, index] : copy.draws) index = moved_to[index];
  }
  for (auto& [name, index] : top_draws) index = moved_to[index];
  copies = std::move(kept_copies);
}

std::string KorRedactedForms::name_of(size_t index) {
  return "KvRedacted" + std::to_string(index);
}

// global[i] is the index in all of the page's copy i. Since a copy follows every copy it draws,
// global.at(index) is already filled. Draws are remapped before add, so the lookup compares
// call-wide indices.
KorRedactDrawnCopies merge_redacted_forms(KorRedactedForms& all, const KorRedactedForms& page) {
  std::vector<size_t> global;
  global.reserve(page.copies.size());
  for (const KorRedactedForm& copy : page.copies) {
    KorRedactedForm moved{copy.original, copy.content, {}, copy.kind, copy.state, copy.mask};
    for (const auto& [name, index] : copy.draws) moved.draws[name] = global.at(index);
    global.push_back(all.add(std::move(moved)));
  }
  all.kept.insert(page.kept.begin(), page.kept.end());
  all.stripped_lists.insert(page.stripped_lists.begin(), page.stripped_lists.end());
  all.named_lists.insert(page.named_lists.begin(), page.named_lists.end());
  KorRedactDrawnCopies top;
  for (const auto& [name, index] : page.top_draws) top[name] = global.at(index);
  return top;
}

KorFormCopyUpdate form_copy_update(KorExtract::KorPdfDocument& doc, const KorRedactedForms& forms,
                                   const std::map<int, KorRedactDrawnCopies>& page_draws,
                                   const std::set<int>& used, const KorCopyBases& bases) {
  KorFormCopyUpdate update;
  if (forms.copies.empty()) return update;

  std::vector<int> numbers;
  // Numbered as the writer numbers the update's other new objects.
  long long next = KorExtract::first_new_object_number(doc);
  for (const KorRedactedForm& copy : forms.copies) {
    // Only the first copy of an original nothing uses takes the original's number. A later copy
    // finds the original already in rewritten and gets a new number: two copies of unused object
    // 40 become 40 and next.
    if (used.count(copy.original) == 0 && update.rewritten.insert(copy.original).second) {
      numbers.push_back(copy.original);  // nothing uses the original any more
    } else {
      if (next >= INT32_MAX) throw std::runtime_error("redaction: no object number left");
      numbers.push_back(static_cast<int>(next++));
    }
  }

  for (size_t i = 0; i < forms.copies.size(); ++i) {
    const KorRedactedForm& copy = forms.copies[i];
    const KorExtract::KorPdfObject original = doc.read_obj_without_data(copy.original);
    if (original.dict.empty()) throw std::runtime_error("redaction: a form cannot be read");
    // Only a copy written over its original starts from the base dictionary that bases give for
    // it.
    const bool overwrites = numbers[i] == copy.original;
    const auto base = overwrites ? bases.dicts.find(copy.original) : bases.dicts.end();
    std::string dict = base != bases.dicts.end() ? base->second : original.dict;
    // The content is written with no filter, so the old encoding entries go and /Length becomes
    // its byte count.
    for (const char* key : {"/Length", "/Filter", "/DecodeParms"}) {
      dict = KorExtract::remove_dict_entry(dict, key);
    }
    dict = KorExtract::set_dict_value(dict, "/Length", std::to_string(copy.content.size()));
    if (!copy.draws.empty()) {
      std::string own = form_own_resources(doc, dict);
      // Property lists are stripped only in the resources of an original being written over.
      if (const auto paths = bases.resource_paths.find(copy.original);
          overwrites && paths != bases.resource_paths.end()) {
        own = strip_lists(own, paths->second);
      }
      // Its names would have to go into every resource dictionary it borrows from.
      if (own.empty()) {
        throw std::runtime_error(
            std::string("redaction: a ") +
            (copy.kind == KorCopyKind::kPattern ? "pattern" : "form") +
            " without resources of its own draws forms or patterns that lose text");
      }
      dict = KorExtract::set_dict_value(dict, "/Resources",
                                        resources_drawing(doc, own, copy.draws, forms, numbers));
    }
    const int num = numbers[i];
    // An overwritten object keeps its generation; a new number starts at 0.
    const int gen = num == copy.original ? original.gen : 0;
    std::string text = std::to_string(num) + " " + std::to_string(gen) + " obj\n" + dict +
                       "\nstream\n";
    text.append(copy.content.begin(), copy.content.end());
    text += "\nendstream\nendobj\n";
    update.extras.objects[num] = std::move(text);
  }

  for (const auto& [page, draws] : page_draws) {
    // Pages that draw no copies keep their resources as they are.
    if (draws.empty()) continue;
    update.extras.page_resources[page] =
        resources_drawing(doc, doc.find_page_resources(page), draws, forms, numbers);
  }
  return update;
}

}  // namespace korvane
