// The pages at given positions in the page tree of every revision: a page that a later revision
// gave a new object number is still the page at its position in the earlier ones, and readers
// of those revisions show it there.
#pragma once

#include <map>
#include <set>

#include "pdf/document.h"
#include "pdf/object_revisions.h"

namespace KorExtract {

// For each position (page index) of positions: the object numbers of the pages at that
// position in the page tree of each revision (each section naming a /Root, its objects read
// as that revision's reader reads them, by the one page walk of the page list) that are not
// the newest page list's page there; a page written inside /Kids is its negative number
// (inline_objects.cpp). A revision that reads every object of the last tree walked as that
// walk did is not walked again. Throws std::runtime_error when the trees hold more than
// limits::revision_page_tree_budget kids.
std::map<int, std::set<int>> pages_at_positions_in_revisions(KorPdfDocument& doc,
                                                            ObjectRevisions& revisions,
                                                            const std::set<int>& positions);

}  // namespace KorExtract
