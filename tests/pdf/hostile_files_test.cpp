// Crafted files that once cost minutes or gigabytes: the whole job (opening, decoding every
// stream and every page, reading every page's geometry) stays within the document's budgets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fonts/derived_value_caches.h"
#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/stream_decoder.h"
#include "support/hostile_pdfs.h"

namespace {

using KorExtract::KorPdfDocument;
namespace limits = KorExtract::limits;
using korvane_test::Bytes;

// What the whole job saw, for the checks of each case.
struct JobResult {
  size_t cached_after_open = 0;
  size_t stream_bytes = 0;   // raw bytes of every stream read
  size_t largest_page = 0;   // bytes of the largest page content
  size_t first_page = 0;     // bytes of the first page's content
  KorExtract::PageGeometry last_geometry;
};

JobResult run_whole_job(KorPdfDocument& doc) {
  JobResult r;
  r.cached_after_open = doc.object_cache.size();
  // Objects of object streams first, so that loading them meets the keep budget before
  // decoding every stream spends the document's decode budget.
  std::vector<int> ids;
  for (const auto& entry : doc.objstm_entries) ids.push_back(entry.first);
  for (const auto& entry : doc.xref_offsets) ids.push_back(entry.first);
  for (const int id : ids) {
    const KorExtract::KorPdfObject obj = doc.read_obj(id);
    if (!obj.has_stream) continue;
    r.stream_bytes += obj.stream.size();
    KorExtract::decode_stream(obj.stream, obj.dict, &doc);
  }
  for (size_t i = 0; i < doc.count_pages(); ++i) {
    const size_t n = doc.get_page_content(static_cast<int>(i)).size();
    if (i == 0) r.first_page = n;
    r.largest_page = std::max(r.largest_page, n);
    r.last_geometry = doc.get_page_geometry(static_cast<int>(i));
  }
  return r;
}

// The page-tree nodes whose attributes page geometry read and kept.
size_t kept_node_attributes(const KorPdfDocument& doc) {
  return derived_value_caches(const_cast<KorPdfDocument&>(doc)).page_node_attributes.size();
}

struct Case {
  const char* name;
  std::function<Bytes()> build;
  std::function<void(const KorPdfDocument&, const JobResult&)> check;
};

TEST(HostileFiles, WholeJobStaysWithinBudgets) {
  const Case cases[] = {
      {"xref stream declaring a million rows", [] {
         return korvane_test::hostile_xref_stream_entries(1u << 20);
       },
       [](const KorPdfDocument& doc, const JobResult&) {
         EXPECT_LE(doc.xref_offsets.size(), limits::max_xref_entries(doc.size));
       }},
      {"rows naming one large object", [] {
         return korvane_test::hostile_shared_offset(20000, 1u << 16);
       },
       [](const KorPdfDocument& doc, const JobResult& r) {
         EXPECT_EQ(doc.xref_offsets.size(), 20004u);
         EXPECT_LE(doc.object_cache.size(), 4u);  // only the four real objects
         EXPECT_EQ(r.stream_bytes, 0u);
       }},
      {"headers only, no page tree", [] { return korvane_test::hostile_many_headers(100000); },
       [](const KorPdfDocument& doc, const JobResult& r) {
         EXPECT_EQ(doc.xref_offsets.size(), 100000u);
         EXPECT_EQ(r.cached_after_open, 0u);  // the fallback scan keeps nothing
         EXPECT_EQ(doc.count_pages(), 0u);
       }},
      {"object streams inflating past the keep budget", [] {
         return korvane_test::hostile_inflating_object_streams(80, 4u << 20);
       },
       [](const KorPdfDocument& doc, const JobResult&) {
         EXPECT_LE(doc.objstm_kept_bytes, limits::objstm_keep_budget(doc.size));
         EXPECT_GT(doc.objstm_kept_bytes, 0u);
         // The packed objects (odd numbers from 11) of the streams past the budget are missing.
         size_t packed_read = 0;
         for (const auto& entry : doc.object_cache) packed_read += entry.first >= 11 && entry.first % 2;
         EXPECT_GT(packed_read, 0u);
         EXPECT_LT(packed_read, 80u);
       }},
      {"pages sharing one inflating stream", [] {
         return korvane_test::hostile_shared_content(24, 24u << 20);
       },
       [](const KorPdfDocument& doc, const JobResult& r) {
         EXPECT_EQ(doc.count_pages(), 24u);
         EXPECT_GT(r.first_page, 0u);
         EXPECT_LE(doc.decoded_bytes.load(), limits::call_decode_budget(doc.size));
       }},
      {"one page listing many inflating streams", [] {
         return korvane_test::hostile_many_contents(40, 24u << 20);
       },
       [](const KorPdfDocument& doc, const JobResult& r) {
         EXPECT_LE(r.largest_page, limits::kMaxPageContentBytes);
         EXPECT_LE(doc.decoded_bytes.load(), limits::call_decode_budget(doc.size));
       }},
      {"nodes sharing one /Kids array of every node", [] {
         return korvane_test::hostile_shared_kids(20000);
       },
       [](const KorPdfDocument& doc, const JobResult&) {
         EXPECT_EQ(doc.count_pages(), 0u);
         EXPECT_LE(doc.object_cache.size(), 20002u);
       }},
      {"flat tree", [] { return korvane_test::hostile_flat_tree(5000, false); },
       [](const KorPdfDocument& doc, const JobResult& r) {
         EXPECT_EQ(doc.count_pages(), 5000u);
         EXPECT_EQ(kept_node_attributes(doc), 1u);  // the one parent, read once
         EXPECT_EQ(r.last_geometry.media_box.x1, 612.0f);
         EXPECT_EQ(r.last_geometry.rotate, 90);
       }},
      {"flat tree naming one page", [] { return korvane_test::hostile_flat_tree(20000, true); },
       [](const KorPdfDocument& doc, const JobResult& r) {
         EXPECT_EQ(doc.count_pages(), 20000u);
         EXPECT_EQ(kept_node_attributes(doc), 1u);
         EXPECT_EQ(r.last_geometry.crop_box.y1, 792.0f);
       }},
      {"parent chain deeper than the bound", [] {
         return korvane_test::hostile_parent_chain(limits::kMaxPageParentDepth + 50);
       },
       [](const KorPdfDocument& doc, const JobResult& r) {
         EXPECT_EQ(doc.count_pages(), 1u);
         EXPECT_EQ(kept_node_attributes(doc),
                   static_cast<size_t>(limits::kMaxPageParentDepth));
         EXPECT_EQ(r.last_geometry.media_box.x1, 595.0f);  // the box above the bound is unseen
       }},
      {"bad lengths without endstream or endobj", [] {
         return korvane_test::hostile_bad_lengths(5000);
       },
       [](const KorPdfDocument& doc, const JobResult& r) {
         // Each object's data ends at the next header ("BT ET\n"); the last one's runs over
         // the table to the end of the file. No byte belongs to two objects.
         EXPECT_LT(r.stream_bytes, doc.size);
         EXPECT_EQ(const_cast<KorPdfDocument&>(doc).read_obj(10).stream.size(), 6u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = KorPdfDocument::open_from_memory(c.build());
    ASSERT_TRUE(doc);
    const JobResult r = run_whole_job(*doc);
    c.check(*doc, r);
  }
}

// A shallow chain under the bound still gives the topmost node's box.
TEST(HostileFiles, ParentChainWithinTheBoundInherits) {
  auto doc = KorPdfDocument::open_from_memory(
      korvane_test::hostile_parent_chain(limits::kMaxPageParentDepth));
  ASSERT_EQ(doc->count_pages(), 1u);
  EXPECT_EQ(doc->get_page_geometry(0).media_box.x1, 100.0f);
}

}  // namespace
