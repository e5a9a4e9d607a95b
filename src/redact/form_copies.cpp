#include "redact/form_copies.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "pdf/dict_text.h"

namespace korvane {

namespace {

uint64_t copy_hash(const KorRedactedForm& copy) {
  uint64_t h = 1469598103934665603ull ^ static_cast<uint32_t>(copy.original);
  for (const uint8_t b : copy.content) h = (h ^ b) * 1099511628211ull;
  return h;
}

bool same_copy(const KorRedactedForm& a, const KorRedactedForm& b) {
  return a.original == b.original && a.draws == b.draws && a.content == b.content;
}

std::string reference(int num) { return std::to_string(num) + " 0 R"; }

// resources with the drawn copies added to its /XObject dictionary (a new one written in
// place); the dictionary it had, wherever it lives, is left as it is.
std::string resources_drawing(KorExtract::KorPdfDocument& doc, std::string resources,
                              const KorRedactDrawnCopies& draws,
                              const std::vector<int>& numbers) {
  if (resources.empty()) resources = "<< >>";
  std::string xobjects = doc.find_resource_dict(resources, "/XObject", false);
  if (xobjects.empty()) xobjects = "<< >>";
  std::string added;
  for (const auto& [name, index] : draws) {
    if (KorExtract::find_dict_key(xobjects, "/" + name) != std::string::npos) {
      throw std::runtime_error("redaction: the resource name " + name + " is taken");
    }
    added += " /" + name + " " + reference(numbers.at(index));
  }
  xobjects.insert(xobjects.rfind(">>"), added + " ");
  std::string out = KorExtract::set_dict_value(resources, "/XObject", xobjects);
  if (out == resources) throw std::runtime_error("redaction: resources that cannot be rewritten");
  return out;
}

}  // namespace

std::string form_own_resources(KorExtract::KorPdfDocument& doc, const std::string& dict) {
  std::string own;
  const int ref = KorExtract::KorPdfDocument::parse_ref_id_after_key(dict, "/Resources");
  if (ref > 0) own = doc.read_obj(ref).dict;
  if (own.empty()) KorExtract::find_dict_after_key(dict, "/Resources", own);
  return own;
}

size_t KorRedactedForms::add(KorRedactedForm copy) {
  const uint64_t h = copy_hash(copy);
  for (auto [it, end] = by_hash.equal_range(h); it != end; ++it) {
    if (same_copy(copies[it->second], copy)) return it->second;
  }
  copies.push_back(std::move(copy));
  by_hash.emplace(h, copies.size() - 1);
  return copies.size() - 1;
}

std::string KorRedactedForms::name_of(size_t index) {
  return "KvRedacted" + std::to_string(index);
}

KorRedactDrawnCopies merge_redacted_forms(KorRedactedForms& all, const KorRedactedForms& page) {
  std::vector<size_t> global;
  global.reserve(page.copies.size());
  for (const KorRedactedForm& copy : page.copies) {
    KorRedactedForm moved{copy.original, copy.content, {}};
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
    const bool overwrites = numbers[i] == copy.original;
    const auto base = overwrites ? bases.dicts.find(copy.original) : bases.dicts.end();
    std::string dict = base != bases.dicts.end() ? base->second : original.dict;
    for (const char* key : {"/Length", "/Filter", "/DecodeParms"}) {
      dict = KorExtract::remove_dict_entry(dict, key);
    }
    dict = KorExtract::set_dict_value(dict, "/Length", std::to_string(copy.content.size()));
    if (!copy.draws.empty()) {
      std::string own = form_own_resources(doc, dict);
      if (const auto paths = bases.resource_paths.find(copy.original);
          overwrites && paths != bases.resource_paths.end()) {
        own = strip_lists(own, paths->second);
      }
      // Its names would have to go into every resource dictionary it borrows from.
      if (own.empty()) {
        throw std::runtime_error(
            "redaction: a form without resources of its own draws forms that lose text");
      }
      dict = KorExtract::set_dict_value(dict, "/Resources",
                                        resources_drawing(doc, own, copy.draws, numbers));
    }
    const int num = numbers[i];
    const int gen = num == copy.original ? original.gen : 0;
    std::string text = std::to_string(num) + " " + std::to_string(gen) + " obj\n" + dict +
                       "\nstream\n";
    text.append(copy.content.begin(), copy.content.end());
    text += "\nendstream\nendobj\n";
    update.extras.objects[num] = std::move(text);
  }

  for (const auto& [page, draws] : page_draws) {
    if (draws.empty()) continue;
    update.extras.page_resources[page] =
        resources_drawing(doc, doc.find_page_resources(page), draws, numbers);
  }
  return update;
}

}  // namespace korvane
