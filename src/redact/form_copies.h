// Forms, tiling patterns and soft-mask groups as redacted placements draw them. A form may be
// drawn by pages outside the call, or twice on one page with only one placement under a
// rectangle: a placement that loses glyphs draws a copy carrying its removals, under a new
// resource name, and every other placement keeps drawing the original.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "pdf/document.h"
#include "pdf/incremental_types.h"
#include "pdf/page_content_writer.h"

namespace korvane {

// Resource name to the index of the copy drawn under it.
using KorRedactDrawnCopies = std::map<std::string, size_t>;

// What a copy stands in for, and so where the resources that draw it name it.
enum class KorCopyKind {
  kForm,      // a form XObject: /XObject
  kPattern,   // a tiling pattern: /Pattern
  kSoftMask,  // the group of a soft mask: /ExtGState, a graphics state whose mask draws it
};

struct KorRedactedForm {
  int original = 0;              // object number of the stream copied
  std::vector<uint8_t> content;  // its content with the placement's removals
  KorRedactDrawnCopies draws;    // the copies its content draws
  KorCopyKind kind = KorCopyKind::kForm;
  // kSoftMask: the graphics state and its /SMask dictionary as they stand, which the copy's
  // own graphics state repeats with /G naming the copy.
  std::string state;
  std::string mask;
};

// A property list of marked content that a sequence which lost glyphs names: the sequence is
// written with a copy of it without its replacement text. It lies in the /Properties of the
// resources of page `page` (form 0) or of form object `form`.
struct KorStrippedList {
  int page = -1;
  int form = 0;
  std::string name;
  bool operator<(const KorStrippedList& o) const {
    return std::tie(page, form, name) < std::tie(o.page, o.form, o.name);
  }
};

// What rewriting one or more streams produced besides their text.
struct KorRedactedForms {
  std::vector<KorRedactedForm> copies;  // a copy comes after every copy it draws
  std::set<int> kept;                   // forms some placement still draws as they are
  KorRedactDrawnCopies top_draws;       // the copies the outermost stream draws
  std::multimap<uint64_t, size_t> by_hash;  // copies by a hash of their original and content
  std::set<KorStrippedList> stripped_lists;
  std::set<std::string> named_lists;  // list names the written content still gives to a BDC

  // Index of an identical copy already held, else of the copy added.
  size_t add(KorRedactedForm copy);
  // Leaves out the copies that top_draws does not lead to; the others keep their order and
  // their names, under new indices.
  void drop_undrawn();
  // The resource name a stream draws copy index by; unique among the copies of one call.
  static std::string name_of(size_t index);
};

// The copies of one page's call added to all; the page's drawn copies are returned with the
// indices they have in all.
KorRedactDrawnCopies merge_redacted_forms(KorRedactedForms& all, const KorRedactedForms& page);

// A path of dictionary keys (without slash), each an entry written in place in the one before.
using KorListPath = std::vector<std::string>;

// What the copies of forms written over start from, where property lists lose their
// replacement text: by original, its dictionary, and the paths of such lists in its resources.
struct KorCopyBases {
  std::map<int, std::string> dicts;
  std::map<int, std::vector<KorListPath>> resource_paths;
};

// resources with the property lists at paths written without their replacement text.
std::string strip_lists(const std::string& resources, const std::vector<KorListPath>& paths);

// What the update writes for the copies: their objects, the pages' new /Resources, and the
// originals written over (no page draws them any more), whose earlier data is superseded.
struct KorFormCopyUpdate {
  KorExtract::PageUpdateExtras extras;
  std::set<int> rewritten;
};

// Copies are numbered above the document's objects (the update's content streams come after
// them), except that the first copy of an original nothing uses any more (not in used, see
// find_stream_uses) takes its number. Throws std::runtime_error when a copy cannot be named
// safely.
KorFormCopyUpdate form_copy_update(KorExtract::KorPdfDocument& doc, const KorRedactedForms& forms,
                                   const std::map<int, KorRedactDrawnCopies>& page_draws,
                                   const std::set<int>& used, const KorCopyBases& bases = {});

// The form's own resources dictionary, from its dictionary text; empty when it has none and
// runs with those of what draws it.
std::string form_own_resources(KorExtract::KorPdfDocument& doc, const std::string& dict);

}  // namespace korvane
