// What the redacted pages drew, in the newest revision and in every earlier one: the content
// streams, forms, tiling patterns and soft-mask groups of every version of each page. Left in
// the file, an earlier revision would give the removed text back.
#pragma once

#include <map>
#include <set>
#include <string>

#include "pdf/document.h"
#include "pdf/object_revisions.h"

namespace korvane {

struct KorDrawnStreams {
  std::set<int> drawn;  // object numbers
  // Pages (indexes) some version of which draws what no pass reads, with the reason: the call
  // fails rather than leave that text.
  std::map<int, std::string> failures;
};

// For each page (indexes) of the newest revision: every definition of its page object in any
// revision, and of the objects that were the page at its position in the page tree of some
// revision (earlier, by index: pages_at_positions_in_revisions); each version's
// /Contents (through an array object) and the forms, tiling patterns and soft-mask groups its
// resources name (those of its nearest ancestor holding some when it has none), through their
// own resources, each reference followed to every definition of what it names. A stream that
// its drawer's content draws past kMaxFormDepth levels fails the page. Throws
// std::runtime_error past limits::kMaxRevisionObjectReads.
KorDrawnStreams streams_drawn_in_any_revision(KorExtract::KorPdfDocument& doc,
                                              KorExtract::ObjectRevisions& revisions,
                                              const std::set<int>& pages,
                                              const std::map<int, std::set<int>>& earlier);

}  // namespace korvane
