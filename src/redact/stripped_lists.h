// The property lists whose replacement text went with removed glyphs and that no other content
// names: the update writes them without that text, and the text is blanked in every earlier
// definition of the objects that held them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "pdf/incremental_types.h"
#include "pdf/object_revisions.h"
#include "redact/form_copies.h"

namespace korvane {

struct KorListUpdate {
  // Per page index of the call: the paths (keys without slash, from its resources dictionary)
  // of its lists written in place in that dictionary, wherever it lives. Any copy of the
  // dictionary the update writes (a page's /Resources naming form copies) takes them out.
  std::map<int, std::vector<KorListPath>> page_paths;
  std::set<int> pages_holding;  // pages whose own object holds such a list
  // The same for the forms written over by their copies, with their stripped dictionaries.
  KorCopyBases copy_bases;
  // Other objects that held the lists, written anew without it.
  KorExtract::ObjectTextMap objects;
  std::vector<std::pair<uint64_t, uint64_t>> blanked;
};

// For lists (of pages of the call, and of the forms in overwritten, whose copies take their
// numbers): where each is written, and what the update changes there. The text is blanked
// where every version of its owner names the list, earlier_pages giving, by page index, the
// other objects that were the page in some revision. Throws
// std::runtime_error when the text also lies in an object stream of some revision, where it
// cannot be blanked.
KorListUpdate stripped_list_update(KorExtract::KorPdfDocument& doc,
                                   KorExtract::ObjectRevisions& revisions,
                                   const std::set<KorStrippedList>& lists,
                                   const std::set<int>& overwritten,
                                   const std::map<int, std::set<int>>& earlier_pages);


}  // namespace korvane
