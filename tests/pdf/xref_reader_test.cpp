#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/xref_table_lines.h"
#include "support/pdf_builder.h"
#include "support/raw_pdf.h"

namespace {

using korvane_test::Bytes;
using korvane_test::PdfBuilder;
using korvane_test::RawPdf;
using korvane_test::be;
using korvane_test::to_bytes;

std::shared_ptr<KorExtract::KorPdfDocument> parse(const std::string& text) {
  auto doc = korvane_test::make_document(to_bytes(text), {});
  doc->parse_xref();
  return doc;
}

TEST(ParseXref, NewestRevisionWinsAndRootComesFromIt) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.set_root(1);
  b.write_xref_table();
  b.add_object(2, "<< /Type /Pages /Kids [] /Count 0 /Rev 2 >>");
  b.write_xref_table();
  auto doc = parse(korvane_test::to_string(b.bytes()));
  EXPECT_EQ(doc->xref_offsets, b.offsets());
  EXPECT_EQ(doc->root_id, 1);
  EXPECT_NE(doc->read_obj(2).body.find("/Rev 2"), std::string::npos);
}

// An object lies where the newest section says, whichever kind of entry older sections used.
TEST(ParseXref, NewestSectionDecidesAcrossKindsOfEntry) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<int> read_first;  // read before object 4, so that their streams are loaded
  };
  std::vector<Case> cases;
  {
    // Object 4 moves from object stream 10, still used for object 5, to object stream 11.
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog >>");
    b.add_object_stream(10, {{4, "(old)"}, {5, "(five)"}});
    b.set_root(1);
    b.write_xref_stream(20);
    b.add_object_stream(11, {{4, "(new)"}});
    b.write_xref_stream(21);
    cases.push_back({"packed, then packed in a new stream", korvane_test::to_string(b.bytes()),
                     {5}});
  }
  {
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog >>");
    b.add_object(4, "(old)");
    b.set_root(1);
    b.write_xref_stream(20);
    b.add_object_stream(11, {{4, "(new)"}});
    b.write_xref_stream(21);
    cases.push_back({"plain, then packed", korvane_test::to_string(b.bytes()), {}});
  }
  {
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog >>");
    b.add_object_stream(10, {{4, "(old)"}, {5, "(five)"}});
    b.set_root(1);
    b.write_xref_stream(20);
    b.add_object(4, "(new)");
    b.write_xref_stream(21);
    cases.push_back({"packed, then plain", korvane_test::to_string(b.bytes()), {5}});
  }
  for (const Case& c : cases) {
    auto doc = KorExtract::KorPdfDocument::open_from_memory(to_bytes(c.file));
    for (int id : c.read_first) EXPECT_FALSE(doc->read_obj(id).empty()) << c.name;
    EXPECT_EQ(KorExtract::trim_whitespace(doc->read_obj(4).body), "(new)") << c.name;
  }
}

TEST(ParseXref, FreeEntryInNewestKeepsOlderOffset) {
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  p.obj(3, "(three)");
  const size_t x1 = p.s.size();
  p.s += "xref\n0 4\n" + RawPdf::entry(0, 'f') + RawPdf::entry(p.off[1], 'n') +
         RawPdf::entry(0, 'f') + RawPdf::entry(p.off[3], 'n') +
         "trailer\n<< /Size 4 /Root 1 0 R >>\n";
  const size_t x2 = p.s.size();
  p.s += "xref\n3 1\n" + RawPdf::entry(0, 'f') + "trailer\n<< /Size 4 /Root 1 0 R /Prev " +
         std::to_string(x1) + " >>\n";
  p.startxref(x2);
  auto doc = parse(p.s);
  EXPECT_EQ(doc->xref_offsets.at(3), p.off[3]);
  EXPECT_EQ(doc->read_obj(3).body, "(three)\n");
}

TEST(ParseXref, HybridFileTableWinsAndStreamAddsPackedObjects) {
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  p.obj(2, "(table)");
  // The stream claims object 2 elsewhere and puts object 5 into object stream 9 at index 3.
  const std::string rows = be(1, 1) + be(7, 2) + be(0, 1) +  // 2: type 1 at offset 7
                           be(2, 1) + be(9, 2) + be(3, 1);   // 5: type 2 in 9, index 3
  const size_t xs = p.xref_stream(20, "/Index [2 1 5 1] /W [1 2 1] /Size 21", rows);
  const size_t x = p.s.size();
  p.s += "xref\n0 3\n" + RawPdf::entry(0, 'f') + RawPdf::entry(p.off[1], 'n') +
         RawPdf::entry(p.off[2], 'n') + "trailer\n<< /Size 21 /Root 1 0 R /XRefStm " +
         std::to_string(xs) + " >>\n";
  p.startxref(x);
  auto doc = parse(p.s);
  EXPECT_EQ(doc->xref_offsets.at(2), p.off[2]);
  ASSERT_EQ(doc->objstm_entries.count(5), 1u);
  EXPECT_EQ(doc->objstm_entries.at(5).stream_obj, 9);
  EXPECT_EQ(doc->objstm_entries.at(5).index, 3);
  EXPECT_EQ(doc->root_id, 1);
}

TEST(ParseXref, StreamEntriesWidthsAndIndex) {
  struct Case {
    const char* name;
    std::string dict;
    std::string rows;
    std::map<int, uint64_t> offsets;
    std::map<int, std::pair<int, int>> packed;
  };
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += be(1, 1) + be(100 + i, 2) + be(0, 1);
  std::map<int, uint64_t> nine;
  for (int i = 1; i < 10; ++i) nine[i] = 100 + i;
  const std::vector<Case> cases = {
      {"size without index; entry 0 records nothing", "/W [1 2 1] /Size 10", ten, nine, {}},
      {"no type field means type 1", "/W [0 2 1] /Index [4 2]",
       be(50, 2) + be(0, 1) + be(60, 2) + be(0, 1), {{4, 50}, {5, 60}}, {}},
      {"type 2 at or beyond 2^31 records nothing", "/W [1 4 4] /Index [1 3]",
       be(2, 1) + be(0x80000000u, 4) + be(0, 4) + be(2, 1) + be(8, 4) + be(0x80000000u, 4) +
           be(2, 1) + be(8, 4) + be(1, 4),
       {}, {{3, {8, 1}}}},
      {"type 0 and unknown types record nothing", "/W [1 2 1] /Index [1 2]",
       be(0, 1) + be(5, 2) + be(0, 1) + be(7, 1) + be(5, 2) + be(0, 1), {}, {}},
      {"odd index value without partner is ignored", "/W [1 2 1] /Index [3 1 8]",
       be(1, 1) + be(33, 2) + be(0, 1) + be(1, 1) + be(44, 2) + be(0, 1), {{3, 33}}, {}},
      {"read position runs on across subsections", "/W [1 2 1] /Index [3 1 7 1]",
       be(1, 1) + be(33, 2) + be(0, 1) + be(1, 1) + be(77, 2) + be(0, 1), {{3, 33}, {7, 77}},
       {}},
      {"negative width counts as zero", "/W [-4 2 1] /Index [2 1]", be(90, 2) + be(0, 1),
       {{2, 90}}, {}},
      {"last entry cut short is still applied", "/W [1 2 1] /Index [6 5]",
       be(1, 1) + be(12, 2) + be(0, 1) + be(1, 1) + be(3, 1), {{6, 12}, {7, 3}}, {}},
  };
  for (const auto& c : cases) {
    RawPdf p;
    const size_t xs = p.xref_stream(30, c.dict, c.rows);
    p.startxref(xs);
    auto doc = parse(p.s);
    std::map<int, std::pair<int, int>> packed;
    for (const auto& e : doc->objstm_entries) packed[e.first] = {e.second.stream_obj, e.second.index};
    // When the rows record no offset, the repair scan finds the stream object itself.
    const std::map<int, uint64_t> offsets =
        c.offsets.empty() ? std::map<int, uint64_t>{{30, p.off[30]}} : c.offsets;
    EXPECT_EQ(doc->xref_offsets, offsets) << c.name;
    EXPECT_EQ(packed, c.packed) << c.name;
  }
}

// A cross-reference stream is decoded no further than its declared rows and the margin for
// padding: at that bound its rows are all read; one byte past it the stream counts as one that
// does not decode, however far it would inflate, and its rows are not found.
TEST(ParseXref, StreamDecodedOnlyAsFarAsItsRowsAndMargin) {
  constexpr size_t kRows = 50000;
  constexpr size_t kWidth = 4;  // /W [1 2 1]
  std::string rows;
  uint32_t x = 12345;
  for (size_t i = 0; i < kRows; ++i) {
    x = x * 1103515245u + 12345u;
    rows += be(2, 1) + be((x >> 16) & 0xFFFF, 2) + be(i & 0xFF, 1);
  }
  const std::string dict = "/W [1 2 1] /Index [1 " + std::to_string(kRows) + "] /Filter /FlateDecode";
  for (const size_t past : {0, 1}) {
    // The cap on entries is far above kRows for a file of this size.
    // Each row may carry a predictor's tag byte.
    const size_t bound = kRows * (kWidth + 1) + KorExtract::limits::kDefaultXrefStreamSlack;
    const std::string data = rows + std::string(bound - rows.size() + past, '\0');
    const Bytes packed = korvane_test::flate_encode(to_bytes(data));
    RawPdf p;
    const size_t xs = p.xref_stream(kRows + 1, dict, std::string(packed.begin(), packed.end()));
    p.startxref(xs);
    ASSERT_EQ(KorExtract::limits::xref_stream_output_bound(kRows, kWidth, p.s.size()), bound);
    auto doc = parse(p.s);
    // Decoding stops at the bound, which the rows lie well within.
    EXPECT_EQ(doc->objstm_entries.size(), kRows) << past;
  }
}

TEST(ParseXref, ZeroWidthsReadNoEntriesWhateverTheSize) {
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  const size_t xs = p.xref_stream(2, "/W [0 0 0] /Size 2147483647 /Root 1 0 R", "x");
  p.startxref(xs);
  auto doc = parse(p.s);
  EXPECT_EQ(doc->root_id, 1);
  // Nothing came from the stream, so the repair scan rebuilt the offsets.
  EXPECT_EQ(doc->xref_offsets.at(1), p.off[1]);
}

TEST(ParseXref, ObjectNumbersStopAtIntMax) {
  RawPdf p;
  const size_t x = p.s.size();
  p.s += "xref\n2147483646 4\n" + RawPdf::entry(11, 'n') + RawPdf::entry(22, 'n') +
         RawPdf::entry(33, 'n') + RawPdf::entry(44, 'n') + "9223372036854775807 1\n" +
         RawPdf::entry(55, 'n') + "trailer\n<< /Size 1 >>\n";
  p.startxref(x);
  auto doc = parse(p.s);
  const std::map<int, uint64_t> expected = {{2147483646, 11}, {INT_MAX, 22}};
  EXPECT_EQ(doc->xref_offsets, expected);

  RawPdf q;
  const size_t xs =
      q.xref_stream(5, "/W [1 2 1] /Index [2147483646 3]",
                    be(1, 1) + be(11, 2) + be(0, 1) + be(1, 1) + be(22, 2) + be(0, 1) +
                        be(1, 1) + be(33, 2) + be(0, 1));
  q.startxref(xs);
  auto doc2 = parse(q.s);
  EXPECT_EQ(doc2->xref_offsets, expected);
}

TEST(ParseXref, ShortSubsectionReadsTrailerLinesAsEntries) {
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  const size_t x = p.s.size();
  // Count 5, but only two entry lines: "trailer" and the dictionary line are read as entries,
  // so the trailer dictionary is looked for after them and is not found.
  p.s += "xref\n0 5\n" + RawPdf::entry(0, 'f') + RawPdf::entry(p.off[1], 'n') +
         "trailer\n<< /Size 2 /Root 1 0 R >>\n";
  p.startxref(x);
  auto doc = parse(p.s);
  EXPECT_EQ(doc->xref_offsets.at(1), p.off[1]);
  EXPECT_EQ(doc->root_id, 0);
}

TEST(ParseXref, CyclicAndSelfPrevChainsEnd) {
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  p.obj(2, "(two)");
  const size_t x1 = p.s.size();
  const std::string x1s = std::to_string(x1);
  // Section 1 points at itself; section 2 points at 1, which points back at 2 via /XRefStm.
  p.s += "xref\n1 1\n" + RawPdf::entry(p.off[1], 'n') + "trailer\n<< /Root 1 0 R /Prev " + x1s +
         " /XRefStm 999999 >>\n";
  const size_t x2 = p.s.size();
  p.s += "xref\n2 1\n" + RawPdf::entry(p.off[2], 'n') + "trailer\n<< /Prev " + x1s + " >>\n";
  p.startxref(x2);
  auto doc = parse(p.s);
  EXPECT_EQ(doc->xref_offsets.size(), 2u);
  EXPECT_EQ(doc->root_id, 1);
}

TEST(ParseXref, LongPrevChainDoesNotExhaustTheStack) {
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  size_t prev = 0;
  const int sections = 20000;
  for (int i = 0; i < sections; ++i) {
    const size_t at = p.s.size();
    p.s += "xref\n1 1\n" + RawPdf::entry(p.off[1], 'n') + "trailer\n<< /Root 1 0 R";
    if (i > 0) p.s += " /Prev " + std::to_string(prev);
    p.s += " >>\n";
    prev = at;
  }
  p.startxref(prev);
  auto doc = parse(p.s);
  EXPECT_EQ(doc->xref_offsets.at(1), p.off[1]);
  EXPECT_EQ(doc->root_id, 1);
}

TEST(ParseXref, StartxrefChoice) {
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  const size_t x = p.s.size();
  p.s += "xref\n1 1\n" + RawPdf::entry(p.off[1], 'n') + "trailer\n<< /Root 1 0 R >>\n";
  p.startxref(x);
  // A later keyword without a usable number is passed over; a negative one too.
  const std::string base = p.s;
  for (const std::string tail : {"startxref\n%%EOF\n", "startxref\n-5\n%%EOF\n", "startxref"}) {
    auto doc = parse(base + tail);
    EXPECT_EQ(doc->root_id, 1) << tail;
    EXPECT_EQ(doc->xref_offsets.at(1), p.off[1]) << tail;
  }
  // A number cut by the end of the file is read up to the last byte.
  auto cut = parse(base.substr(0, base.find("startxref", x) + 10) + std::to_string(x));
  EXPECT_EQ(cut->root_id, 1);
}

TEST(ParseXref, EncryptIsRecognisedInTrailersAndStreams) {
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  const size_t x = p.s.size();
  p.s += "xref\n1 1\n" + RawPdf::entry(p.off[1], 'n') +
         "trailer\n<< /Root 1 0 R /Encrypt 5 0 R >>\n";
  p.startxref(x);
  EXPECT_TRUE(parse(p.s)->encrypted);

  RawPdf q;
  const size_t xs = q.xref_stream(4, "/W [1 2 1] /Index [1 1] /Encrypt 9 0 R",
                                  be(1, 1) + be(9, 2) + be(0, 1));
  q.startxref(xs);
  EXPECT_TRUE(parse(q.s)->encrypted);
  EXPECT_FALSE(parse("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n")->encrypted);
}

TEST(ParseXref, RepairScanWhenChainGivesNothing) {
  const std::string text =
      "%PDF-1.4\n"
      "1 0 obj\n<< /Type /Catalog >>\nendobj\n"
      "  2 0 obj (indented) endobj 3 0 obj (same line, not found) endobj\r"
      "2 0 obj (second header of 2) endobj\n"
      "x 4 0 obj (not at a line start) endobj\n"
      "startxref\n99999\n%%EOF\n";
  auto doc = parse(text);
  // The last header of a number wins, as in a file updated in place.
  std::map<int, uint64_t> expected = {{1, text.find("1 0 obj")},
                                      {2, text.find("2 0 obj (second")}};
  EXPECT_EQ(doc->xref_offsets, expected);
  EXPECT_EQ(doc->root_id, 0);
}

TEST(ParseXref, ChainWithOneOffsetSuppressesRepair) {
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  p.obj(2, "(not listed)");
  const size_t x = p.s.size();
  p.s += "xref\n1 1\n" + RawPdf::entry(p.off[1], 'n') + "trailer\n<< /Root 1 0 R >>\n";
  p.startxref(x);
  auto doc = parse(p.s);
  EXPECT_EQ(doc->xref_offsets.size(), 1u);
}

TEST(ParseXref, RepairScanStaysLinearOnLongLines) {
  // One line of blanks followed by many "obj" keywords: each is preceded by a blank, but the
  // line is parsed once.
  std::string text = "%PDF\n" + std::string(200000, ' ') + "7 0 obj";
  for (int i = 0; i < 100000; ++i) text += " obj";
  text += "\n";
  auto doc = parse(text);
  ASSERT_EQ(doc->xref_offsets.size(), 1u);
  EXPECT_EQ(doc->xref_offsets.at(7), 5u);
}

TEST(ParseXref, EmptyAndTinyFiles) {
  for (const std::string text : {"", "x", "obj", "startxref", "xref\n0 1\n"}) {
    auto doc = parse(text);
    EXPECT_TRUE(doc->xref_offsets.empty()) << text;
    EXPECT_EQ(doc->root_id, 0) << text;
  }
}

}  // namespace

// The trailer dictionary is the token right after a classic table, never a dictionary found
// further on: a section whose trailer is missing or damaged does not borrow another object's.
TEST(TrailerDict, IsTheNextToken) {
  struct Case {
    const char* text;
    const char* dict;  // empty: none
  } cases[] = {
      {"\n<< /Size 3 /Root 1 0 R >>\nstartxref", "<< /Size 3 /Root 1 0 R >>"},
      {" % a comment\r\n<<>>", "<<>>"},
      {"<< /Info << /T (x) >> >>", "<< /Info << /T (x) >> >>"},
      {"junk\n<< /Size 3 >>", ""},
      {"\n4 0 obj\n<< /Prev 9 >>\nendobj", ""},
      {"<< /Size 3", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    EXPECT_EQ(std::string(KorExtract::trailer_dict_at(text.data(), text.size(), 0)), c.dict);
  }
}
