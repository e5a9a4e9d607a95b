#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/limits.h"
#include "support/pdf_builder.h"

using namespace KorExtract;
using namespace korvane_test;

namespace {

TEST(ObjectStreams, ReadsPackedObjects) {
  for (bool flate : {false, true}) {
    PdfBuilder b;
    b.add_object_stream(10, {{4, "  << /Type /Font >>  "}, {5, "[1 2]"}, {6, "42"}}, {.flate = flate});
    auto doc = make_document(b);
    KorPdfObject four = doc->read_obj(4);
    EXPECT_EQ(four.body, "<< /Type /Font >>");
    EXPECT_EQ(four.dict, "<< /Type /Font >>");
    EXPECT_EQ(four.num, 4);
    EXPECT_EQ(four.gen, 0);
    EXPECT_FALSE(four.has_stream);
    EXPECT_EQ(doc->read_obj(5).body, "[1 2]");
    EXPECT_EQ(doc->read_obj(6).body, "42");  // the last runs to the end of the data
    EXPECT_EQ(doc->objstm_cache.size(), 1u);
    // The object stream itself is read at its offset but not cached as an object.
    EXPECT_EQ(doc->object_cache.count(10), 0u);
  }
}

TEST(ObjectStreams, EntryIsRepointedWhenLoaded) {
  PdfBuilder b;
  b.add_object_stream(10, {{1, "(a)"}, {2, "(b)"}, {3, "(c)"}, {4, "(d)"}});
  auto packed = b.packed();
  packed[4] = {10, 7};  // the cross-reference data says index 7; the header has it fourth
  auto doc = make_document(b.bytes(), b.offsets(), packed);
  EXPECT_EQ(doc->read_obj(4).body, "(d)");
  EXPECT_EQ(doc->objstm_entries.at(4).index, 3);
}

// A stream that also lists an object the cross-reference data places elsewhere holds an older
// copy of it; loading it adds the objects nothing placed yet.
TEST(ObjectStreams, LoadingKeepsObjectsPlacedInAnotherStream) {
  PdfBuilder b;
  b.add_object_stream(10, {{1, "(in ten)"}});
  b.add_object_stream(11, {{2, "(two)"}, {1, "(in eleven)"}, {3, "(three)"}});
  auto doc = make_document(b.bytes(), b.offsets(), {{1, {10, 0}}, {2, {11, 0}}});
  EXPECT_EQ(doc->read_obj(2).body, "(two)");
  EXPECT_EQ(doc->objstm_entries.at(1).stream_obj, 10);
  EXPECT_EQ(doc->objstm_entries.at(1).index, 0);
  EXPECT_EQ(doc->read_obj(1).body, "(in ten)");
  EXPECT_EQ(doc->objstm_entries.at(3).stream_obj, 11);
  EXPECT_EQ(doc->read_obj(3).body, "(three)");
}

TEST(ObjectStreams, LoadingRepointsEveryListedNumberWhateverTheOrder) {
  // Ascending runs with gaps, a step back, numbers the index already has and numbers it
  // lacks, and a gap wider than any look-ahead.
  const std::vector<int> listed = {4, 6, 7, 30, 2, 31, 50, 3, 200, 201, 9, 5};
  std::vector<PackedObject> objects;
  for (int n : listed) objects.push_back({n, "(" + std::to_string(n) + ")"});
  PdfBuilder b;
  b.add_object_stream(90, objects);
  b.add_object_stream(91, {{8, "(eight)"}});
  std::map<int, std::pair<int, int>> packed;
  for (int n = 1; n <= 60; ++n) packed[n] = {91, 0};
  // Every listed number the index has points at the first pair at first.
  for (int n : listed) packed[n] = {90, 0};
  packed.erase(200);
  packed.erase(201);
  auto doc = make_document(b.bytes(), b.offsets(), packed);
  EXPECT_EQ(doc->read_obj(4).body, "(4)");
  for (size_t i = 0; i < listed.size(); ++i) {
    ASSERT_EQ(doc->objstm_entries.count(listed[i]), 1u) << listed[i];
    EXPECT_EQ(doc->objstm_entries.at(listed[i]).stream_obj, 90) << listed[i];
    EXPECT_EQ(doc->objstm_entries.at(listed[i]).index, static_cast<int>(i)) << listed[i];
    EXPECT_EQ(doc->read_obj(listed[i]).body, "(" + std::to_string(listed[i]) + ")");
  }
  // Numbers the stream does not list keep their places.
  for (int n : {1, 8, 10, 29, 32, 60}) EXPECT_EQ(doc->objstm_entries.at(n).stream_obj, 91) << n;
  EXPECT_EQ(doc->objstm_entries.size(), 60u + 2u);  // 200 and 201 were added
}

TEST(ObjectStreams, UnusableStreamsAreNotRecorded) {
  struct Case {
    const char* name;
    ObjStmOptions opts;
  } cases[] = {
      {"first beyond data", {.first_override = 5000}},
      {"no valid pair", {.n_override = 0}},
  };
  for (int k = 0; k < 2; ++k) {
    PdfBuilder b;
    b.add_object_stream(10, {{4, "(x)"}}, cases[k].opts);
    auto doc = make_document(b);
    EXPECT_TRUE(doc->read_obj(4).empty()) << cases[k].name;
    EXPECT_TRUE(doc->objstm_cache.empty()) << cases[k].name;
    // Each later request tries again.
    EXPECT_TRUE(doc->read_obj(4).empty()) << cases[k].name;
  }
  std::string f = "10 0 obj << /N 1 /First -1 /Length 8 >> stream\n4 0 (x)\n\nendstream endobj";
  auto doc = make_document(to_bytes(f), {{10, 0}}, {{4, {10, 0}}});
  EXPECT_TRUE(doc->read_obj(4).empty());

  // Header pairs that name object 0 or a negative offset are skipped.
  std::string hdr = "0 0 5 -1 6 0 ";
  std::string content = hdr + "(six)";
  std::string g = "10 0 obj << /N 3 /First " + std::to_string(hdr.size()) + " /Length " +
                  std::to_string(content.size()) + " >> stream\n" + content + "\nendstream endobj";
  auto skipped = make_document(to_bytes(g), {{10, 0}}, {{5, {10, 1}}, {6, {10, 2}}});
  EXPECT_EQ(skipped->read_obj(6).body, "(six)");
  EXPECT_TRUE(skipped->read_obj(5).empty());
  EXPECT_EQ(skipped->objstm_cache.at(10).entries.size(), 1u);
}

TEST(ObjectStreams, NLimitsThePairsRead) {
  PdfBuilder b;
  b.add_object_stream(10, {{1, "(1)"}, {2, "(2)"}, {3, "(3)"}, {4, "(4)"}, {5, "(5)"}},
                      {.n_override = 3});
  auto doc = make_document(b);
  EXPECT_EQ(doc->read_obj(3).body, "(3)\n(4)\n(5)");  // ends at the data's end: no later pair
  EXPECT_TRUE(doc->read_obj(4).empty());
  EXPECT_EQ(doc->objstm_cache.at(10).entries.size(), 3u);
}

TEST(ObjectStreams, HeaderNumbersBeyondIntAreRefused) {
  std::string hdr = "4294967297 0 2 0 ";
  std::string body = "(x)";
  std::string content = hdr + body;
  std::string f = "10 0 obj << /N 2 /First " + std::to_string(hdr.size()) + " /Length " +
                  std::to_string(content.size()) + " >> stream\n" + content + "\nendstream endobj";
  auto doc = make_document(to_bytes(f), {{10, 0}}, {{1, {10, 0}}, {2, {10, 1}}});
  EXPECT_TRUE(doc->read_obj(1).empty());  // 2^32 + 1 must not wrap to 1
  EXPECT_EQ(doc->read_obj(2).body, "(x)");
}

// Pairs that share one offset would each copy the same text: what one stream hands out is
// bounded, so a small file cannot make every read copy a large text.
TEST(ObjectStreams, TextHandedOutIsBounded) {
  const int pairs = 2000;
  std::string hdr;
  for (int i = 1; i <= pairs; ++i) hdr += std::to_string(i) + " 0 ";
  std::string body = "(" + std::string(20000, 'x') + ")";
  std::string content = hdr + body;
  std::string f = "9000 0 obj << /N " + std::to_string(pairs) + " /First " +
                  std::to_string(hdr.size()) + " /Length " + std::to_string(content.size()) +
                  " >> stream\n" + content + "\nendstream endobj";
  std::map<int, std::pair<int, int>> packed;
  for (int i = 1; i <= pairs; ++i) packed[i] = {9000, i - 1};
  auto doc = make_document(to_bytes(f), {{9000, 0}}, packed);
  EXPECT_EQ(doc->read_obj(1).body, body);
  size_t total = 0;
  for (int i = 1; i <= pairs; ++i) total += doc->read_obj(i).body.size();
  EXPECT_LE(total, limits::objstm_text_budget(content.size()));
  EXPECT_EQ(doc->read_obj(1).body, body);  // what was read stays cached
}

// Stream 10's /Length is object 11, which is packed inside stream 10 itself.
TEST(ObjectStreams, StreamWhoseLengthLivesInsideItself) {
  std::string content = "11 0 (x)";
  std::string f = "10 0 obj << /N 1 /First 5 /Length 11 0 R >> stream\n" + content +
                  "\nendstream endobj";
  auto doc = make_document(to_bytes(f), {{10, 0}}, {{11, {10, 0}}});
  // The re-entry guard gives up on the inner load; the data then ends at "endstream".
  EXPECT_EQ(doc->read_obj(11).body, "(x)");
}

// Each object stream's /DecodeParms lives in the next one: loads nest on one thread.
TEST(ObjectStreams, NestingDepthIsCapped) {
  const int chain = 40;
  PdfBuilder b;
  for (int i = 0; i < chain; ++i) {
    int stream = 100 + i;
    int parms = 500 + i + 1;  // packed into the next stream
    ObjStmOptions o;
    o.flate = true;
    o.extra_dict = "/DecodeParms " + std::to_string(parms) + " 0 R";
    b.add_object_stream(stream, {{500 + i, "<< /Predictor 1 >>"}, {900 + i, "(v)"}}, o);
  }
  limits::set_max_objstm_nesting(4);
  auto doc = make_document(b);
  EXPECT_EQ(doc->read_obj(900).body, "(v)");
  EXPECT_EQ(doc->objstm_cache.size(), 4u);
  limits::set_max_objstm_nesting(0);

  // With the default cap every stream of the chain is still readable, one at a time.
  auto fresh = make_document(b);
  for (int i = chain - 1; i >= 0; --i) EXPECT_EQ(fresh->read_obj(900 + i).body, "(v)") << i;
}

TEST(ObjectStreams, XrefStreamBuilderListsPackedObjects) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog >>");
  b.add_object_stream(10, {{2, "(two)"}, {3, "(three)"}});
  b.set_root(1);
  b.write_xref_stream(20, {.flate = true, .png_up = true});
  std::string text = to_string(b.bytes());
  EXPECT_NE(text.find("/Type /XRef"), std::string::npos);
  EXPECT_NE(text.find("/Predictor 12 /Columns 7"), std::string::npos);
  auto doc = make_document(b);
  KorPdfObject x = doc->read_obj(20);
  EXPECT_TRUE(x.has_stream);
  EXPECT_EQ(doc->read_obj(3).body, "(three)");
}

}  // namespace
