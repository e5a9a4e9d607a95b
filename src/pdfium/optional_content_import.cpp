#include "pdfium/optional_content_import.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace KvFpdf {
namespace {

int compare_numbers(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return (x > y) - (x < y);
}

// The object numbers an array names, sorted and each once, so that looking a group up in a
// long list costs a search and not a walk. Made with MuPDF's allocator: it lives inside the guard.
struct NumberSet {
  int* numbers = nullptr;
  int count = 0;
};

void fill_number_set(fz_context* ctx, pdf_obj* array, NumberSet& set) {
  const int length = pdf_array_len(ctx, array);
  if (length <= 0) return;
  set.numbers = static_cast<int*>(fz_malloc(ctx, sizeof(int) * static_cast<size_t>(length)));
  for (int i = 0; i < length; ++i) {
    const int number = pdf_to_num(ctx, pdf_array_get(ctx, array, i));
    if (number > 0) set.numbers[set.count++] = number;
  }
  qsort(set.numbers, static_cast<size_t>(set.count), sizeof(int), compare_numbers);
  set.count = static_cast<int>(std::unique(set.numbers, set.numbers + set.count) - set.numbers);
}

// The place of number in set, or -1.
int place_in(const NumberSet& set, int number) {
  if (set.count == 0) return -1;
  const auto* at = static_cast<const int*>(
      bsearch(&number, set.numbers, static_cast<size_t>(set.count), sizeof(int), compare_numbers));
  return at == nullptr ? -1 : static_cast<int>(at - set.numbers);
}

// The state of a group in configuration config of its own document, as MuPDF applies one: the
// base state, then /ON, then /OFF (on and off hold their numbers).
bool shown_by(fz_context* ctx, pdf_obj* config, const NumberSet& on, const NumberSet& off,
              int number) {
  bool shown = !pdf_name_eq(ctx, pdf_dict_get(ctx, config, PDF_NAME(BaseState)), PDF_NAME(OFF));
  if (place_in(on, number) >= 0) shown = true;
  if (place_in(off, number) >= 0) shown = false;
  return shown;
}

// A new array of dest holding the entries of array (none when it is no array).
pdf_obj* copied_array(fz_context* ctx, pdf_document* dest, pdf_obj* array) {
  return pdf_is_array(ctx, array) ? pdf_copy_array(ctx, array) : pdf_new_array(ctx, dest, 4);
}

void push_all(fz_context* ctx, pdf_obj* into, pdf_obj* from) {
  for (int i = 0; i < pdf_array_len(ctx, from); ++i) {
    pdf_array_push(ctx, into, pdf_array_get(ctx, from, i));
  }
}

// Puts under key of into a new array: into's own entries, then the copies of from's entries
// that are of the kind the list holds (fits), so that damage is not carried along.
void append_copies(fz_context* ctx, pdf_graft_map* map, pdf_document* dest, pdf_obj* into,
                   pdf_obj* from, pdf_obj* key, int (*fits)(fz_context*, pdf_obj*)) {
  pdf_obj* added = pdf_dict_get(ctx, from, key);
  const int count = pdf_array_len(ctx, added);
  if (count == 0) return;
  pdf_obj* list = copied_array(ctx, dest, pdf_dict_get(ctx, into, key));
  pdf_dict_put_drop(ctx, into, key, list);
  for (int i = 0; i < count; ++i) {
    pdf_obj* entry = pdf_array_get(ctx, added, i);
    if (fits(ctx, entry)) pdf_array_push_drop(ctx, list, pdf_graft_mapped_object(ctx, map, entry));
  }
}

// What the merge works with, owned by the caller so that a failure frees it.
struct Merge {
  NumberSet source_on, source_off, own_on, own_off, seen;
  char* met = nullptr;            // by the place of its number in seen: a group already added
  pdf_obj* properties = nullptr;  // the merged /OCProperties
  // The copies of the source's groups in its order, and the destination's own groups, each
  // split by their state in their side's default configuration.
  pdf_obj* imported = nullptr;
  pdf_obj* imported_shown = nullptr;
  pdf_obj* imported_hidden = nullptr;
  pdf_obj* own_shown = nullptr;
  pdf_obj* own_hidden = nullptr;
};

// Copies the source's groups (each once, and only those content can name: by reference) and
// splits them by their state in the source's default configuration d.
void import_groups(fz_context* ctx, pdf_graft_map* map, pdf_obj* groups, pdf_obj* d, Merge& m) {
  fill_number_set(ctx, pdf_dict_get(ctx, d, PDF_NAME(ON)), m.source_on);
  fill_number_set(ctx, pdf_dict_get(ctx, d, PDF_NAME(OFF)), m.source_off);
  fill_number_set(ctx, groups, m.seen);
  m.met = static_cast<char*>(fz_calloc(ctx, static_cast<size_t>(m.seen.count) + 1, 1));
  const int count = pdf_array_len(ctx, groups);
  for (int i = 0; i < count; ++i) {
    pdf_obj* group = pdf_array_get(ctx, groups, i);
    if (!pdf_is_indirect(ctx, group) || !pdf_is_dict(ctx, group)) continue;
    const int number = pdf_to_num(ctx, group);
    const int place = place_in(m.seen, number);
    if (place < 0 || m.met[place]) continue;
    m.met[place] = 1;
    pdf_array_push_drop(ctx, m.imported, pdf_graft_mapped_object(ctx, map, group));
    pdf_obj* copy = pdf_array_get(ctx, m.imported, pdf_array_len(ctx, m.imported) - 1);
    const bool shown = shown_by(ctx, d, m.source_on, m.source_off, number);
    pdf_array_push(ctx, shown ? m.imported_shown : m.imported_hidden, copy);
  }
}

// Splits the destination's own groups by their state in its default configuration d.
void split_own_groups(fz_context* ctx, pdf_obj* groups, pdf_obj* d, Merge& m) {
  fill_number_set(ctx, pdf_dict_get(ctx, d, PDF_NAME(ON)), m.own_on);
  fill_number_set(ctx, pdf_dict_get(ctx, d, PDF_NAME(OFF)), m.own_off);
  for (int i = 0; i < pdf_array_len(ctx, groups); ++i) {
    pdf_obj* group = pdf_array_get(ctx, groups, i);
    const bool shown = shown_by(ctx, d, m.own_on, m.own_off, pdf_to_num(ctx, group));
    pdf_array_push(ctx, shown ? m.own_shown : m.own_hidden, group);
  }
}

// Lists the other side's groups in config's /ON and /OFF by their default states, so that the
// configuration shows them as the default one does (a reader that knows only one side's groups
// would otherwise give the other side's its base state). A configuration whose base state is
// /Unchanged leaves the groups it does not name as they are, and so it stays.
void state_groups(fz_context* ctx, pdf_document* dest, pdf_obj* config, pdf_obj* shown,
                  pdf_obj* hidden) {
  if (pdf_name_eq(ctx, pdf_dict_get(ctx, config, PDF_NAME(BaseState)), PDF_NAME(Unchanged))) return;
  for (auto [key, groups] : {std::pair{PDF_NAME(ON), shown}, std::pair{PDF_NAME(OFF), hidden}}) {
    if (pdf_array_len(ctx, groups) == 0) continue;
    pdf_obj* list = copied_array(ctx, dest, pdf_dict_get(ctx, config, key));
    pdf_dict_put_drop(ctx, config, key, list);
    push_all(ctx, list, groups);
  }
}

// The lists of groups a configuration holds, which the merge builds.
pdf_obj* const kGroupLists[] = {PDF_NAME(ON),       PDF_NAME(OFF),    PDF_NAME(Order),
                                PDF_NAME(RBGroups), PDF_NAME(Locked), PDF_NAME(AS)};

// A destination without layers of its own takes the settings of the source's default
// configuration (its base state, intent, name), so that the copy's layers show as the
// source's under every reader.
void take_settings(fz_context* ctx, pdf_graft_map* map, pdf_obj* d, pdf_obj* from_d) {
  for (int i = 0; i < pdf_dict_len(ctx, from_d); ++i) {
    pdf_obj* key = pdf_dict_get_key(ctx, from_d, i);
    if (std::any_of(std::begin(kGroupLists), std::end(kGroupLists),
                    [&](pdf_obj* list) { return pdf_name_eq(ctx, key, list); })) {
      continue;
    }
    pdf_obj* value = pdf_dict_get_val(ctx, from_d, i);
    pdf_dict_put_drop(ctx, d, key, pdf_graft_mapped_object(ctx, map, value));
  }
}

// /Order: the panel's tree of groups. Where either side gives one, the merged one is the
// destination's (or its groups as they are listed) followed by the source's (or its groups).
void merge_order(fz_context* ctx, pdf_graft_map* map, pdf_document* dest, pdf_obj* d,
                 pdf_obj* from_d, pdf_obj* own_groups, pdf_obj* imported) {
  pdf_obj* own_order = pdf_dict_get(ctx, d, PDF_NAME(Order));
  pdf_obj* source_order = pdf_dict_get(ctx, from_d, PDF_NAME(Order));
  if (!pdf_is_array(ctx, own_order) && !pdf_is_array(ctx, source_order)) return;
  pdf_obj* order = copied_array(ctx, dest, pdf_is_array(ctx, own_order) ? own_order : own_groups);
  pdf_dict_put_drop(ctx, d, PDF_NAME(Order), order);
  if (!pdf_is_array(ctx, source_order)) {
    push_all(ctx, order, imported);
    return;
  }
  for (int i = 0; i < pdf_array_len(ctx, source_order); ++i) {
    pdf_array_push_drop(ctx, order,
                        pdf_graft_mapped_object(ctx, map, pdf_array_get(ctx, source_order, i)));
  }
}

// /Configs, the other configurations: the destination's, then the source's, each stating the
// other side's groups.
void merge_configs(fz_context* ctx, pdf_graft_map* map, pdf_document* dest, pdf_obj* own,
                   pdf_obj* from, Merge& m) {
  pdf_obj* own_configs = pdf_dict_get(ctx, own, PDF_NAME(Configs));
  pdf_obj* source_configs = pdf_dict_get(ctx, from, PDF_NAME(Configs));
  if (pdf_array_len(ctx, own_configs) == 0 && pdf_array_len(ctx, source_configs) == 0) return;
  pdf_obj* configs = pdf_new_array(ctx, dest, 4);
  pdf_dict_put_drop(ctx, m.properties, PDF_NAME(Configs), configs);
  for (int i = 0; i < pdf_array_len(ctx, own_configs); ++i) {
    pdf_obj* config = pdf_array_get(ctx, own_configs, i);
    if (!pdf_is_dict(ctx, config)) continue;
    pdf_array_push_drop(ctx, configs, pdf_copy_dict(ctx, config));
    config = pdf_array_get(ctx, configs, pdf_array_len(ctx, configs) - 1);
    state_groups(ctx, dest, config, m.imported_shown, m.imported_hidden);
  }
  for (int i = 0; i < pdf_array_len(ctx, source_configs); ++i) {
    pdf_obj* config = pdf_array_get(ctx, source_configs, i);
    if (!pdf_is_dict(ctx, config)) continue;
    // A copy of the source's own: changing it changes nothing of the source.
    pdf_array_push_drop(ctx, configs, pdf_graft_mapped_object(ctx, map, config));
    config = pdf_array_get(ctx, configs, pdf_array_len(ctx, configs) - 1);
    state_groups(ctx, dest, config, m.own_shown, m.own_hidden);
  }
}

void merge(fz_context* ctx, pdf_graft_map* map, pdf_document* dest, pdf_obj* from, Merge& m) {
  pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, dest), PDF_NAME(Root));
  if (!pdf_is_dict(ctx, root)) return;
  pdf_obj* own = pdf_dict_get(ctx, root, PDF_NAME(OCProperties));
  if (!pdf_is_dict(ctx, own)) own = nullptr;
  pdf_obj* own_d = pdf_dict_get(ctx, own, PDF_NAME(D));
  pdf_obj* own_groups = pdf_dict_get(ctx, own, PDF_NAME(OCGs));
  pdf_obj* from_d = pdf_dict_get(ctx, from, PDF_NAME(D));
  if (!pdf_is_dict(ctx, from_d)) from_d = nullptr;

  m.imported = pdf_new_array(ctx, dest, 8);
  m.imported_shown = pdf_new_array(ctx, dest, 8);
  m.imported_hidden = pdf_new_array(ctx, dest, 8);
  import_groups(ctx, map, pdf_dict_get(ctx, from, PDF_NAME(OCGs)), from_d, m);
  if (pdf_array_len(ctx, m.imported) == 0) return;
  m.own_shown = pdf_new_array(ctx, dest, 8);
  m.own_hidden = pdf_new_array(ctx, dest, 8);
  split_own_groups(ctx, own_groups, own_d, m);

  m.properties = own != nullptr ? pdf_copy_dict(ctx, own) : pdf_new_dict(ctx, dest, 3);
  pdf_obj* ocgs = copied_array(ctx, dest, own_groups);
  pdf_dict_put_drop(ctx, m.properties, PDF_NAME(OCGs), ocgs);
  push_all(ctx, ocgs, m.imported);
  pdf_obj* d = pdf_is_dict(ctx, own_d) ? pdf_copy_dict(ctx, own_d) : pdf_new_dict(ctx, dest, 4);
  pdf_dict_put_drop(ctx, m.properties, PDF_NAME(D), d);
  if (own == nullptr) take_settings(ctx, map, d, from_d);
  state_groups(ctx, dest, d, m.imported_shown, m.imported_hidden);
  merge_order(ctx, map, dest, d, from_d, own_groups, m.imported);
  append_copies(ctx, map, dest, d, from_d, PDF_NAME(RBGroups), pdf_is_array);
  append_copies(ctx, map, dest, d, from_d, PDF_NAME(Locked), pdf_is_dict);
  append_copies(ctx, map, dest, d, from_d, PDF_NAME(AS), pdf_is_dict);
  merge_configs(ctx, map, dest, own, from, m);
  pdf_dict_put_drop(ctx, root, PDF_NAME(OCProperties), pdf_add_object(ctx, dest, m.properties));
}

}  // namespace

void import_optional_content(fz_context* ctx, pdf_graft_map* map, pdf_document* dest,
                             pdf_document* src) {
  pdf_obj* from = pdf_dict_getp(ctx, pdf_trailer(ctx, src), "Root/OCProperties");
  if (!pdf_is_dict(ctx, from)) return;
  Merge m;
  fz_var(m);
  fz_try(ctx) { merge(ctx, map, dest, from, m); }
  fz_always(ctx) {
    for (pdf_obj* obj : {m.properties, m.imported, m.imported_shown, m.imported_hidden,
                         m.own_shown, m.own_hidden}) {
      pdf_drop_obj(ctx, obj);
    }
    for (int* numbers : {m.source_on.numbers, m.source_off.numbers, m.own_on.numbers,
                         m.own_off.numbers, m.seen.numbers}) {
      fz_free(ctx, numbers);
    }
    fz_free(ctx, m.met);
  }
  fz_catch(ctx) {
    // The pages are worth more than their layers' settings: only running out of memory
    // fails the import.
    if (fz_caught(ctx) == FZ_ERROR_MEMORY) fz_rethrow(ctx);
  }
}

}  // namespace KvFpdf
