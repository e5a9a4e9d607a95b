// What a redaction update supersedes: the old content streams of the redacted pages and the
// old data of the rewritten forms. Left in the file, an earlier revision would give the
// removed text back.
#pragma once

#include "pdf/document.h"
#include "pdf/incremental_types.h"
#include <set>
#include <utility>
#include <vector>

#include "pdf/page_content_writer.h"

namespace korvane {

// The old content streams that no page outside the update still draws become null objects;
// the stream data of every definition in the file of those objects and of the streams the
// update writes over (rewritten) is blanked. Object streams and cross-reference streams are
// never touched.
KorExtract::SupersededData find_superseded_data(KorExtract::KorPdfDocument& doc,
                                                const KorExtract::PageContentMap& pages,
                                                const std::set<int>& rewritten);

// (offset, length) in the document's bytes of the stream data of every definition, in any
// revision, of the objects of nums, as the cross-reference data of each revision places them.
std::vector<std::pair<uint64_t, uint64_t>> stream_data_ranges(KorExtract::KorPdfDocument& doc,
                                                              const std::set<int>& nums);

}  // namespace korvane
