// The two orderings the page outputs apply when asked to sort. Both compare the boxes of two
// records (blocks or lines) in display space and are used only through a stable sort.
#pragma once

#include <algorithm>
#include <vector>

#include "fonts/display_matrix.h"
#include "fonts/page_geometry.h"

namespace KorExtract {

// Exact: the higher bottom edge first, then the left edge when the bottom edges are equal.
bool reading_order_less(const Rect& a, const Rect& b, const DisplayMatrix& m);

// With a tolerance of 0.01: the LOWER bottom edge first, then the left edge, then the lower
// top edge. Not transitive, so the result for chains of near-ties follows the sort's steps.
bool tolerant_block_order_less(const Rect& a, const Rect& b, const DisplayMatrix& m);

// Stable sorts of references to records that have a bbox.
template <class Record>
void sort_reading_order(std::vector<const Record*>& records, const DisplayMatrix& m) {
  std::stable_sort(records.begin(), records.end(), [&m](const Record* a, const Record* b) {
    return reading_order_less(a->bbox, b->bbox, m);
  });
}

template <class Record>
void sort_tolerant_order(std::vector<const Record*>& records, const DisplayMatrix& m) {
  std::stable_sort(records.begin(), records.end(), [&m](const Record* a, const Record* b) {
    return tolerant_block_order_less(a->bbox, b->bbox, m);
  });
}

// References to the records in their stored order.
template <class Record>
std::vector<const Record*> references_to(const std::vector<Record>& records) {
  std::vector<const Record*> out;
  out.reserve(records.size());
  for (const Record& r : records) out.push_back(&r);
  return out;
}

}  // namespace KorExtract
