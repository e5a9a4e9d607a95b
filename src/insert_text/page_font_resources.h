// Makes the fonts of an insertion call reachable from a page: their /Font entries go into
// whichever dictionary holds the page's fonts (the page's own resources, an ancestor's, a
// referenced resources or font dictionary), edited as text before its closing ">>".
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/document.h"

namespace Korvane {

// One font of an insertion call as pages name it: the resource name it takes where the page's
// font dictionary does not use that name already (with its slash), and its font object.
struct PageFont {
  std::string name;
  int object = 0;
};

// What the walks of one call learnt about page-tree nodes above the pages: for a node, whether
// the fonts went into its resources or above it (else no resources were found from it upward
// and the page got its own), and the names they took there. Pages under one node then do not
// read that node again: a wide node read once per page would cost the square of its size.
struct ResourceWalkMemo {
  struct Node {
    bool fonts_placed = false;
    std::vector<std::string> names;
  };
  std::mutex mutex;
  std::unordered_map<int, Node> nodes;
};

// Makes fonts reachable from the page and returns the name each of them has there, in the
// order of fonts: its own name, or, where the font dictionary that takes the fonts has a key of
// that name already (as bytes or through #xx escapes), the first of name_2, name_3 ... that it
// has not.
// page_dict is the page's dictionary text, changed in place when the fonts go into the page
// itself; other rewritten dictionaries go to replaced_objects under result_mutex. A /Resources
// or /Font value that is a stream holds no dictionary: it is never rewritten, and the fonts go
// into a new dictionary instead (the page's own resources, or the resources' /Font entry).
// Every document read holds document_mutex. memo, when given, is shared by the pages of one
// call. Throws std::runtime_error with the reason when the dictionary that holds the page's
// fonts cannot be read or is not closed: the fonts would not be reachable.
std::vector<std::string> add_fonts_to_page_resources(
    KorExtract::KorPdfDocument& document, std::mutex& document_mutex, std::mutex& result_mutex,
    KorExtract::ObjectTextMap& replaced_objects, const std::vector<PageFont>& fonts,
    const KorExtract::KorPdfObject& page, std::string& page_dict,
    ResourceWalkMemo* memo = nullptr);

}  // namespace Korvane
