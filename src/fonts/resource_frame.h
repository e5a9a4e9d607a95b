// The frame shared by the per-page map builders: a page's effective resources, one category
// dictionary of them, its (name, object number) pairs, and the document's derived-value caches.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fonts/derived_value_caches.h"
#include "fonts/page_setup_memo.h"
#include "pdf/document.h"
#include "pdf/short_lock.h"

namespace KorExtract {

// The pairs of the category dictionary `key` ("/Font", "/ColorSpace", "/XObject") of the
// page's effective resources: names without the slash, ordered by name, object numbers above 0.
// Empty for an index without a page object, a page without resources or without that category.
// body_fallback is true for "/ColorSpace" only. "/Font" also gives the fonts that the page's
// graphics states set, under graphics_state_font_key.
std::map<std::string, int> page_resource_refs(KorPdfDocument& doc, int page_index,
                                              const std::string& key, bool body_fallback = false);

// Cache access under the document mutex, held only for the look-up or the store.
template <class Cache>
bool find_cached_derived_value(KorPdfDocument& doc, const Cache& cache, int id,
                               typename Cache::mapped_type& out) {
  const auto lock = lock_briefly(doc.mutex);
  auto it = cache.find(id);
  if (it == cache.end()) return false;
  out = it->second;
  return true;
}

// Stores value unless an entry was stored meanwhile (a nested build of the same value);
// returns the entry that holds. First store wins, so an object never has two values in one
// cache of a document.
template <class Cache>
typename Cache::mapped_type publish_derived_value(KorPdfDocument& doc, Cache& cache, int id,
                                                  typename Cache::mapped_type value) {
  const auto lock = lock_briefly(doc.mutex);
  return cache.emplace(id, std::move(value)).first->second;
}

// The entry for object id, built by build() on a miss. The build runs without the document
// mutex so that workers set up pages of one document in parallel, and once: a worker that
// needs an entry another is building waits for it (DerivedValueBuilds). Never called with the
// document mutex held, since the build it may wait for takes that mutex. For code lengths and
// matrices alone, bench/resource_maps_bench shows no difference from one lock held per getter
// (0.8 to 1.1); the gain is for the costly builders (CMaps, font programs).
template <class Cache, class Build>
typename Cache::mapped_type cached_derived_value(KorPdfDocument& doc, Cache& cache, int id,
                                                 Build&& build) {
  typename Cache::mapped_type value;
  for (;;) {
    if (find_cached_derived_value(doc, cache, id, value)) return value;
    DerivedValueBuilds::Claim claim(derived_value_caches(doc).builds, {&cache, id});
    if (!claim.owns()) continue;
    // Stored by a build that ended between the look-up and the claim.
    if (find_cached_derived_value(doc, cache, id, value)) return value;
    claim.count_build();
    // Stored before the claim ends, so that the workers it wakes find it.
    return publish_derived_value(doc, cache, id, build());
  }
}

// The entries of a page's fonts (refs: resource name to font object number) by name. The
// cached ones are looked up under one lock rather than one per font, since every worker sets
// up its pages through the same mutex; a miss is built by build(name, font_id) through
// cached_derived_value, so two names of one font, or two workers, share one build.
template <class Cache, class Build>
std::unordered_map<std::string, typename Cache::mapped_type> page_font_values(
    KorPdfDocument& doc, Cache& cache, const std::map<std::string, int>& refs, Build&& build) {
  using Value = typename Cache::mapped_type;
  std::vector<Value> values(refs.size());
  std::vector<bool> found(refs.size(), false);
  {
    const auto lock = lock_briefly(doc.mutex);
    size_t i = 0;
    for (const auto& ref : refs) {
      const auto it = cache.find(ref.second);
      if (it != cache.end()) {
        values[i] = it->second;
        found[i] = true;
      }
      ++i;
    }
  }
  // A font that another worker is building is taken after the page's others, so that this
  // worker builds those meanwhile instead of waiting: the first pages of a whole-document call
  // share their fonts, and every worker asks for the same one at once. The look-ahead bounds
  // the checks on a page with thousands of fonts. Median of 5 runs, builds with and without
  // this order alternating (both with the page memo): get_all_text freeculture.pdf 0.029 s
  // with it, 0.032 s without; get_all_dicts_json source2e.pdf 0.190 s against 0.204 s.
  constexpr size_t kLookAhead = 16;
  std::vector<std::pair<const std::string*, int>> entries;
  std::vector<size_t> pending;
  size_t i = 0;
  for (const auto& [name, font_id] : refs) {
    if (!found[i]) pending.push_back(i);
    entries.emplace_back(&name, font_id);
    ++i;
  }
  for (size_t next = 0; next < pending.size(); ++next) {
    for (size_t p = next; p < pending.size() && p < next + kLookAhead; ++p) {
      if (!derived_value_caches(doc).builds.built_elsewhere({&cache, entries[pending[p]].second})) {
        std::swap(pending[next], pending[p]);
        break;
      }
    }
    const auto& [name, font_id] = entries[pending[next]];
    values[pending[next]] = cached_derived_value(doc, cache, font_id,
                                                 [&, name = name, font_id = font_id] {
                                                   return build(*name, font_id);
                                                 });
  }
  std::unordered_map<std::string, Value> result;
  i = 0;
  for (const auto& ref : refs) result[ref.first] = std::move(values[i++]);
  return result;
}

}  // namespace KorExtract
