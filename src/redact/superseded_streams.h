// What a redaction update supersedes: the data of the content streams and forms that the
// redacted pages drew, in the newest revision and in every earlier one.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "pdf/document.h"
#include "pdf/object_revisions.h"
#include "pdf/page_content_writer.h"

namespace korvane {

// For the streams drawn (drawn_streams.h) and rewritten (written over by the update): those
// that nothing uses any more (not in used) and the update does not write over become null
// objects, and the stream data of each of their definitions is blanked; of a used stream, the
// definitions other than the one the newest revision reads are blanked. Object and
// cross-reference streams are never touched.
KorExtract::SupersededData find_superseded_data(KorExtract::KorPdfDocument& doc,
                                                KorExtract::ObjectRevisions& revisions,
                                                const std::set<int>& drawn,
                                                const std::set<int>& used,
                                                const std::set<int>& rewritten);

// (offset, length) in the document's bytes of the stream data of every definition, in any
// revision, of the objects of nums, where the reader of the revision that wrote it and today's
// reader find each definition's data; by number, then by place.
std::vector<std::pair<uint64_t, uint64_t>> stream_data_ranges(KorExtract::KorPdfDocument& doc,
                                                              const std::set<int>& nums);

}  // namespace korvane
