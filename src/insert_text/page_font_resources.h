// Makes the fonts of an insertion call reachable from a page: their /Font entries go into
// whichever dictionary holds the page's fonts (the page's own resources, an ancestor's, a
// referenced resources or font dictionary), edited as text before its closing ">>".
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "pdf/document.h"

namespace Korvane {

// What the walks of one call learnt about page-tree nodes above the pages: node number to true
// when the fonts went into that node's resources or above it, false when no resources were
// found from it upward. Pages under one node then do not read that node again: a wide node
// read once per page would cost the square of its size.
struct ResourceWalkMemo {
  std::mutex mutex;
  std::unordered_map<int, bool> fonts_placed;
};

// page_dict is the page's dictionary text, changed in place when the fonts go into the page
// itself; other rewritten dictionaries go to
// replaced_objects under result_mutex. Every document read holds document_mutex. memo, when
// given, is shared by the pages of one call. Throws std::runtime_error with the reason when the
// dictionary that holds the page's fonts cannot be read or is not closed: the fonts would not
// be reachable.
void add_fonts_to_page_resources(KorExtract::KorPdfDocument& document,
                                 std::mutex& document_mutex, std::mutex& result_mutex,
                                 KorExtract::ObjectTextMap& replaced_objects,
                                 const std::string& font_resource_text,
                                 const KorExtract::KorPdfObject& page, std::string& page_dict,
                                 ResourceWalkMemo* memo = nullptr);

}  // namespace Korvane
