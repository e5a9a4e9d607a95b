// Small files crafted to make opening or decoding cost far more than their size: one builder
// per kind, each scaled by a count so that tests use a small form and tools/gen_hostile_pdfs
// writes the full one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/pdf_builder.h"

namespace korvane_test {

struct HostilePdf {
  std::string name;
  Bytes bytes;
};

// A cross-reference stream of identical rows declaring `entries` objects.
Bytes hostile_xref_stream_entries(size_t entries);
// A classic table whose `entries` rows all name the offset of one large object.
Bytes hostile_shared_offset(size_t entries, size_t object_bytes);
// `headers` object headers, no cross-reference data and no page tree.
Bytes hostile_many_headers(size_t headers);
// `streams` object streams, each inflating to `decoded_bytes`, one object in each.
Bytes hostile_inflating_object_streams(size_t streams, size_t decoded_bytes);
// `pages` pages sharing one content stream that inflates to `decoded_bytes`.
Bytes hostile_shared_content(size_t pages, size_t decoded_bytes);
// One page listing `streams` content streams, each inflating to `decoded_bytes`.
Bytes hostile_many_contents(size_t streams, size_t decoded_bytes);
// `nodes` page-tree nodes whose /Kids are all one array object listing every node.
Bytes hostile_shared_kids(size_t nodes);
// A flat tree of `kids` kids; with `same_page`, every kid names one page.
Bytes hostile_flat_tree(size_t kids, bool same_page);
// One page under a chain of `depth` /Parent nodes; only the topmost gives a /MediaBox.
Bytes hostile_parent_chain(size_t depth);
// `objects` stream objects with an impossible /Length and neither "endstream" nor "endobj".
Bytes hostile_bad_lengths(size_t objects);

// Every kind at the size the issue reports it at (each file at most 20 MB).
std::vector<HostilePdf> hostile_pdfs_full_size();

}  // namespace korvane_test
