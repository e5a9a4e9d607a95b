#include "pdf/incremental_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "pdf/document.h"
#include "pdf/limits.h"
#include "support/pdf_builder.h"

namespace {

using KorExtract::ObjectTextMap;
using KorExtract::XrefEntry;
using korvane_test::Bytes;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;
using korvane_test::to_string;
using korvane_test::xref_entry_line;

// Catalog 1, pages 2, page 3, content 4; classic section with the given trailer extras.
PdfBuilder small_file(const std::string& extra_trailer = "") {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  b.add_stream(4, "", to_bytes("BT ET"));
  b.set_root(1);
  b.write_xref_table(extra_trailer);
  return b;
}

// Opened as a caller opens it: a save is checked against the document's page count.
std::shared_ptr<KorExtract::KorPdfDocument> document_of(const PdfBuilder& b) {
  return KorExtract::KorPdfDocument::open_from_memory(b.bytes());
}

std::string tail_after(const Bytes& out, size_t from) {
  return std::string(out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
}

TEST(IncrementalWriter, WritesObjectsSectionAndTrailerExactly) {
  PdfBuilder b = small_file("/ID [<0102> <0304>] /Info 9 0 R");
  auto doc = document_of(b);
  const std::string replaced = "3 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj";
  const std::string added = "5 0 obj\n(new)\nendobj\n";
  Bytes out = doc->save_incremental_update({{3, replaced}}, {{5, added}});
  ASSERT_FALSE(out.empty());

  const size_t base = b.size();  // the builder's file ends in LF: nothing is added before
  ASSERT_EQ(std::string(out.begin(), out.begin() + base), to_string(b.bytes()));
  const size_t xref = base + replaced.size() + 1 + added.size();
  std::string expected = replaced + "\n" + added + "xref\n3 1\n" + xref_entry_line(base) + "5 1\n" +
                         xref_entry_line(base + replaced.size() + 1) +
                         "trailer\n<< /Size 6 /Root 1 0 R /Prev " +
                         std::to_string(b.last_xref_offset()) +
                         " /ID [<0102> <0304>] /Info 9 0 R >>\nstartxref\n" +
                         std::to_string(xref) + "\n%%EOF\n";
  EXPECT_EQ(tail_after(out, base), expected);
}

TEST(IncrementalWriter, NothingToWriteOrNowhereToChainGivesEmpty) {
  PdfBuilder b = small_file();
  auto doc = document_of(b);
  EXPECT_TRUE(doc->save_incremental_update({}, {}).empty());

  auto no_root = document_of(b);
  no_root->root_id = -1;
  EXPECT_TRUE(no_root->save_incremental_update({}, {{5, "5 0 obj 1 endobj\n"}}).empty());

  PdfBuilder bad;
  bad.add_object(1, "<< /Type /Catalog >>");
  bad.add_raw("startxref\n-5\n%%EOF\nstartxref\nnone\n%%EOF\n");
  auto no_xref = document_of(bad);
  no_xref->root_id = 1;
  // No section to chain to, but opening mended the index: the update lists it whole.
  const Bytes whole = no_xref->save_incremental_update({}, {{5, "5 0 obj 1 endobj\n"}});
  EXPECT_EQ(tail_after(whole, bad.size()).find("/Prev"), std::string::npos);
  EXPECT_NE(tail_after(whole, bad.size()).find("xref\n"), std::string::npos);
  no_xref->xref_damaged = false;  // an index from nowhere: nothing can be listed whole
  EXPECT_TRUE(no_xref->save_incremental_update({}, {{5, "5 0 obj 1 endobj\n"}}).empty());

  auto empty = korvane_test::make_document(Bytes{}, {});
  empty->root_id = 1;
  EXPECT_TRUE(empty->save_incremental_update({}, {{5, "x"}}).empty());
}

TEST(IncrementalWriter, InvalidLastStartxrefFallsBackToEarlierOne) {
  for (const std::string tail : {"startxref\n%%EOF\n", "startxref\n-12\n%%EOF\n"}) {
    PdfBuilder b = small_file();
    b.add_raw(tail);
    auto doc = document_of(b);
    Bytes out = doc->save_incremental_update({}, {{5, "5 0 obj 1 endobj\n"}});
    ASSERT_FALSE(out.empty()) << tail;
    EXPECT_NE(to_string(out).find("/Prev " + std::to_string(b.last_xref_offset()) + " >>"),
              std::string::npos)
        << tail;
  }
}

TEST(IncrementalWriter, FileWithoutFinalNewlineGetsOneAndOffsetsCountIt) {
  PdfBuilder b = small_file();
  b.drop_tail(1);
  auto doc = document_of(b);
  Bytes out = doc->save_incremental_update({}, {{5, "5 0 obj 1 endobj\n"}});
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[b.size()], '\n');
  EXPECT_NE(to_string(out).find("5 1\n" + xref_entry_line(b.size() + 1)), std::string::npos);
}

TEST(IncrementalWriter, RunsTextEndingsAndRepeatedNumbers) {
  PdfBuilder b = small_file();
  auto doc = document_of(b);
  const size_t base = b.size();
  // 5, 6, 7 and 10 make two subsections; CR gets an LF, LF gets nothing, no line end gets an
  // LF; 6 in both maps is listed twice.
  ObjectTextMap replaced = {{6, "6 0 obj A endobj\r"}};
  ObjectTextMap added = {{5, "5 0 obj D endobj\n"},
                         {6, "6 0 obj B endobj\n"},
                         {7, "7 0 obj C endobj"},
                         {10, "10 0 obj Z endobj\n"}};
  Bytes out = doc->save_incremental_update(replaced, added);
  ASSERT_FALSE(out.empty()) << doc->last_save_error();
  const size_t a = base;
  const size_t e5 = a + replaced[6].size() + 1;
  const size_t b6 = e5 + added[5].size();
  const size_t c7 = b6 + added[6].size();
  const size_t z10 = c7 + added[7].size() + 1;
  const size_t xref = z10 + added[10].size();
  std::string expected = std::string("6 0 obj A endobj\r\n") + "5 0 obj D endobj\n" +
                         "6 0 obj B endobj\n" + "7 0 obj C endobj\n" + "10 0 obj Z endobj\n" +
                         "xref\n" + "5 2\n" + xref_entry_line(e5) + xref_entry_line(a) + "6 2\n" +
                         xref_entry_line(b6) + xref_entry_line(c7) + "10 1\n" +
                         xref_entry_line(z10) + "trailer\n<< /Size 11 /Root 1 0 R /Prev " +
                         std::to_string(b.last_xref_offset()) + " >>\nstartxref\n" +
                         std::to_string(xref) + "\n%%EOF\n";
  EXPECT_EQ(tail_after(out, base), expected);

  // An entry that would not find its object where it points (an empty text points at the next
  // one, a text without a header at nothing) makes the update unreadable: it is refused.
  for (const ObjectTextMap& odd :
       {ObjectTextMap{{5, ""}, {6, "6 0 obj B endobj\n"}}, ObjectTextMap{{10, "Z"}}}) {
    EXPECT_TRUE(doc->save_incremental_update({}, odd).empty());
    EXPECT_NE(doc->last_save_error().find("is not where the update's cross-reference section"),
              std::string::npos)
        << doc->last_save_error();
  }
}

// The trailer keeps the newest trailer's /ID and /Info; a classic section's /XRefStm names a
// stream that the classic section itself still names, so the update drops it.
TEST(IncrementalWriter, TrailerKeepsTheNewestTrailersEntries) {
  struct Case {
    const char* name;
    std::string extra_trailer;
    std::string expected_extra;
    bool hybrid;  // the table follows a cross-reference stream it names by /XRefStm
  };
  const Case cases[] = {
      {"without ID or Info", "", "", false},
      {"copies ID and Info", "/Info 7 0 R /ID [<AB> (x]y)]", " /ID [<AB> (x]y)] /Info 7 0 R",
       false},
      {"drops an old XRefStm", "", "", true},
      {"comments between keys and values", "/Info%c\n7 0 R /ID % x ]\n[<AB> <CD>]",
       " /ID [<AB> <CD>] /Info 7 0 R", false},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.set_root(1);
    if (c.hybrid) b.write_xref_stream(8);
    b.write_xref_table(c.hybrid ? "/XRefStm " + std::to_string(b.last_xref_offset())
                                : c.extra_trailer);
    auto doc = document_of(b);
    Bytes out = doc->save_incremental_update({}, {{9, "9 0 obj 1 endobj\n"}});
    ASSERT_FALSE(out.empty()) << c.name << ": " << doc->last_save_error();
    std::string prev = std::to_string(b.last_xref_offset());
    const std::string trailer_end =
        "/Root 1 0 R /Prev " + prev + c.expected_extra + " >>\nstartxref\n";
    EXPECT_NE(to_string(out).find(trailer_end), std::string::npos)
        << c.name << "\n" << tail_after(out, b.size());
  }
}

// The entries kept from a trailer dictionary: its own, each copied as it stands; nested
// dictionaries are stepped over.
TEST(IncrementalWriter, KeptTrailerEntriesFromDictionaryText) {
  struct Case {
    std::string dict;
    std::string expected;
  };
  const Case cases[] = {
      {"<< /A << /B 1 >> /ID [<01>] >>", " /ID [<01>]"},
      {"<< /ID [<01>]", " /ID [<01>]"},
      {"<< /ID [<01> (x]y)] /Info%c\n6 0 R >>", " /ID [<01> (x]y)] /Info 6 0 R"},
      {"<< /Info\n 12 0 R >>", " /Info 12 0 R"},
      {"<< /Info 12 3 R /Encrypt 9 1 R >>", " /Info 12 3 R /Encrypt 9 1 R"},
      // A binary /ID string may hold "]" (and ">>"): the array is copied balanced.
      {"<< /ID [(a]b) (c\\)]>>d)] /Info 3 0 R >>", " /ID [(a]b) (c\\)]>>d)] /Info 3 0 R"},
      {"<< /ID [<5D5D> <3E3E>] >>", " /ID [<5D5D> <3E3E>]"},
      // A direct /Info is copied whole and once; its own keys are not the trailer's.
      {"<< /Info << /Title (T) /ID (x) /P << /Q 1 >> >> /Root 1 0 R /ID [<01>] >>",
       " /ID [<01>] /Info << /Title (T) /ID (x) /P << /Q 1 >> >>"},
      {"<< /Info<<>>/Root 1 0 R>>", " /Info <<>>"},
      {"<< /Info /None /Root 1 0 R >>", ""},
      {"<< /Type /XRef /ID [<02>] /W [1 2 1] >>", " /ID [<02>]"},
      // Values only a mending reader makes out would make the update's trailer unreadable.
      {"<< /ID [<AB> (x]y] /Info 7 0 R >>", " /Info 7 0 R"},
      {"<< /Info << /Title (T >> /Root 1 0 R >>", ""},
      {"<< /Info << /Title /T /Author >> /Root 1 0 R >>", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KorExtract::kept_trailer_entries(c.dict), c.expected) << c.dict;
  }
}

// The catalog keeps the generation the trailer gives it; a trailer that names another object,
// or none, gives way to the catalog's header.
TEST(IncrementalWriter, CatalogReferenceKeepsItsGeneration) {
  struct Case {
    std::string dict;
    int header_gen;
    std::string expected;
  };
  const Case cases[] = {
      {"<< /Root 1 1 R /Size 5 >>", 0, "1 1 R"},
      {"<< /Root 1 0 R >>", 0, "1 0 R"},
      {"<< /Info << /Root 1 7 R >> >>", 2, "1 2 R"},
      {"<< /Root 4 1 R >>", 0, "1 0 R"},
      {"", 3, "1 3 R"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KorExtract::catalog_reference(c.dict, 1, c.header_gen), c.expected) << c.dict;
  }
}

TEST(IncrementalWriter, MaxObjectIdTakesEveryIndex) {
  PdfBuilder b = small_file();
  auto doc = document_of(b);
  EXPECT_EQ(doc->get_max_obj_id(), 4);
  doc->objstm_entries[17] = {4, 0};
  EXPECT_EQ(doc->get_max_obj_id(), 17);
  doc->page_ids = {3, 25};
  EXPECT_EQ(doc->get_max_obj_id(), 25);
  doc->root_id = 30;
  EXPECT_EQ(doc->get_max_obj_id(), 30);

  auto empty = korvane_test::make_document(Bytes{}, {});
  EXPECT_EQ(empty->get_max_obj_id(), 0);
}

// Readers ignore objects at or above /Size: an update never declares fewer than the trailer
// before it.
TEST(IncrementalWriter, SizeIsAtLeastTheOldSize) {
  for (int old_size : {3, 500}) {
    PdfBuilder b = small_file();
    const uint64_t prev = b.last_xref_offset();
    const size_t six = b.size();
    b.add_raw("6 0 obj (six) endobj\n");
    const size_t xref = b.size();
    b.add_raw("xref\n6 1\n" + xref_entry_line(six) + "trailer\n<< /Size " +
              std::to_string(old_size) + " /Root 1 0 R /Prev " + std::to_string(prev) +
              " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    auto doc = document_of(b);
    Bytes out = doc->save_incremental_update({{6, "6 0 obj (new) endobj\n"}}, {});
    const std::string text = to_string(out);
    const std::string expected = "trailer\n<< /Size " + std::to_string(std::max(old_size, 7));
    EXPECT_NE(text.find(expected, xref), std::string::npos) << text.substr(xref);
  }
}

// A cross-reference entry must match the header of the object it points at.
TEST(IncrementalWriter, EntriesCarryTheObjectsGeneration) {
  struct Case {
    std::string text;
    std::string entry_gen;
  } cases[] = {
      {"4 2 obj\n(x)\nendobj\n", "00002"},
      {"4 0 obj (x) endobj\n", "00000"},
      {"  4 65535 obj (x) endobj\n", "65535"},
      // Another number, or no header: the entry would find no object 4, and nothing is written.
      {"5 3 obj (another number) endobj\n", ""},
      {"(no header)\n", ""},
  };
  for (const auto& c : cases) {
    PdfBuilder b = small_file();
    auto doc = document_of(b);
    const std::string out = to_string(doc->save_incremental_update({{4, c.text}}, {}));
    if (c.entry_gen.empty()) {
      EXPECT_TRUE(out.empty()) << c.text;
      continue;
    }
    EXPECT_NE(out.find("xref\n4 1\n" + std::string(10 - std::to_string(b.size()).size(), '0') +
                       std::to_string(b.size()) + " " + c.entry_gen + " n \n"),
              std::string::npos)
        << c.text << tail_after(to_bytes(out), b.size());
  }
  // A generation past five digits cannot be written: nothing is.
  auto doc = document_of(small_file());
  EXPECT_TRUE(doc->save_incremental_update({{4, "4 70000 obj (x) endobj\n"}}, {}).empty());
}

// The update must read back as the file did: an update that changes the page count is not
// returned. After a section that only looks readable (opening found the objects by their
// headers), the update lists every object, so that a reader that trusts it finds them all.
TEST(IncrementalWriter, UpdatesThatDoNotReopenAreListedInFullOrDropped) {
  PdfBuilder b = small_file();
  std::string text = to_string(b.bytes());
  // The last section starts with "xref" but holds nothing usable: opening scans for objects.
  text += "xref\nnonsense\ntrailer\n<< /Root 1 0 R >>\nstartxref\n" +
          std::to_string(text.size()) + "\n%%EOF\n";
  auto doc = KorExtract::KorPdfDocument::open_from_memory(to_bytes(text));
  ASSERT_EQ(doc->count_pages(), 1u);

  Bytes out = doc->save_incremental_update({{4, "4 0 obj (x) endobj\n"}}, {});
  ASSERT_FALSE(out.empty());
  const std::string expected_section = "xref\n1 4\n" + xref_entry_line(b.offsets().at(1)) +
                                       xref_entry_line(b.offsets().at(2)) +
                                       xref_entry_line(b.offsets().at(3)) +
                                       xref_entry_line(text.size()) + "trailer";
  EXPECT_NE(tail_after(out, text.size()).find(expected_section), std::string::npos)
      << tail_after(out, text.size());
  EXPECT_EQ(KorExtract::KorPdfDocument::open_from_memory(out)->count_pages(), 1u);
  EXPECT_EQ(doc->last_save_error(), "");

  // Replacing the page tree by an empty node loses the page: no file, and a reason.
  EXPECT_TRUE(doc->save_incremental_update({{2, "2 0 obj << /Type /Pages >> endobj\n"}}, {}).empty());
  EXPECT_EQ(doc->last_save_error(), KorExtract::kUnreadableSaveError);
}

TEST(IncrementalWriter, EncryptedDocumentIsRefused) {
  PdfBuilder b = small_file("/Encrypt 8 0 R");
  auto doc = document_of(b);
  doc->encrypted = true;
  EXPECT_TRUE(doc->save_incremental_update({}, {{5, "5 0 obj 1 endobj\n"}}).empty());
  EXPECT_EQ(doc->last_save_error(), KorExtract::kEncryptedSaveError);
  // Nothing to write is still just an empty result.
  EXPECT_TRUE(doc->save_incremental_update({}, {}).empty());
}

TEST(IncrementalWriter, NumbersOutsideTheObjectRangeFailCleanly) {
  constexpr int kMax = KorExtract::limits::kMaxObjectNumber;
  PdfBuilder b = small_file();
  auto doc = document_of(b);
  EXPECT_TRUE(doc->save_incremental_update({{0, "0 0 obj 1 endobj\n"}}, {}).empty());
  EXPECT_TRUE(doc->save_incremental_update({}, {{-3, "x\n"}}).empty());
  // Numbers past what readers accept are refused with the reason.
  for (const int num : {kMax + 1, INT_MAX}) {
    EXPECT_TRUE(doc->save_incremental_update({}, {{num, "x\n"}}).empty());
    EXPECT_NE(doc->last_save_error().find("past 8388607"), std::string::npos);
  }
  Bytes last = doc->save_incremental_update({}, {{kMax, std::to_string(kMax) + " 0 obj 1 endobj\n"}});
  EXPECT_NE(to_string(last).find("/Size 8388608 "), std::string::npos);
  doc->xref_offsets[kMax + 1] = 0;
  EXPECT_TRUE(doc->save_incremental_update({{1, "1 0 obj << >> endobj\n"}}, {}).empty());
  EXPECT_NE(doc->last_save_error().find("8388607"), std::string::npos);
}

// b's bytes with each (from, to) pair's first occurrence replaced.
Bytes patched(const PdfBuilder& b, const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string text = to_string(b.bytes());
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return to_bytes(text);
}

// The trailer states the catalog as "1 1 R": the update's trailer keeps that generation.
TEST(IncrementalWriter, CatalogOfAnotherGenerationIsNamedAsTheTrailerNamesIt) {
  PdfBuilder b = small_file();
  const std::string entry = korvane_test::xref_entry_line(b.offsets().at(1));
  const Bytes input = patched(b, {{"1 0 obj", "1 1 obj"},
                                  {entry.substr(0, 16), entry.substr(0, 15) + "1"},
                                  {"/Root 1 0 R", "/Root 1 1 R"}});
  auto doc = KorExtract::KorPdfDocument::open_from_memory(input);
  ASSERT_EQ(doc->count_pages(), 1u);
  const Bytes objects = doc->save_incremental_update({}, {{5, "5 0 obj 1 endobj\n"}});
  const Bytes pages =
      doc->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("BT ET")}}, {});
  for (const Bytes* out : {&objects, &pages}) {
    const std::string tail = tail_after(*out, input.size());
    EXPECT_NE(tail.find("/Root 1 1 R"), std::string::npos) << tail;
    EXPECT_EQ(tail.find("/Root 1 0 R"), std::string::npos) << tail;
  }
}

// After a cross-reference stream, the update's section is a stream too: its own object, an
// entry of itself, chained by /Prev alone, rows unfiltered and as wide as the offsets need.
TEST(IncrementalWriter, UpdateAfterACrossReferenceStreamIsAStream) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.set_root(1);
  korvane_test::XrefStreamOptions opts;
  opts.extra_dict = "/ID [<01> <02>] /Info 1 0 R";
  b.write_xref_stream(3, opts);
  auto doc = document_of(b);
  const Bytes out = doc->save_incremental_update({}, {{9, "9 0 obj 1 endobj\n"}});
  ASSERT_FALSE(out.empty());
  const size_t nine = b.size();
  const size_t ten = nine + std::string("9 0 obj 1 endobj\n").size();
  ASSERT_LT(ten, 65536u);
  auto row = [](size_t offset) {
    return std::string{'\x01', static_cast<char>(offset >> 8), static_cast<char>(offset & 0xFF),
                       '\0', '\0'};
  };
  const std::string expected =
      "9 0 obj 1 endobj\n10 0 obj\n<< /Type /XRef /Size 11 /Root 1 0 R /Prev " +
      std::to_string(b.last_xref_offset()) +
      " /ID [<01> <02>] /Info 1 0 R /W [1 2 2] /Index [9 2] /Length 10 >>\nstream\n" + row(nine) +
      row(ten) + "\nendstream\nendobj\nstartxref\n" + std::to_string(ten) + "\n%%EOF\n";
  EXPECT_EQ(tail_after(out, nine), expected);
  auto reopened = KorExtract::KorPdfDocument::open_from_memory(out);
  EXPECT_FALSE(reopened->xref_damaged);
  EXPECT_EQ(reopened->read_obj(9).body, "1 ");
  EXPECT_NE(reopened->read_obj(2).dict.find("/Pages"), std::string::npos);

  // A classic table after the stream (naming it by /XRefStm, as a hybrid file does) is the
  // newest section: the update is a table.
  b.add_object(2, "<< /Type /Pages /Kids [] /Count 0 /Note (second) >>");
  b.write_xref_table("/XRefStm " + std::to_string(b.last_xref_offset()));
  const Bytes classic = document_of(b)->save_incremental_update({}, {{9, "9 0 obj 1 endobj\n"}});
  const std::string classic_tail = tail_after(classic, b.size());
  EXPECT_EQ(classic_tail.find("9 0 obj 1 endobj\nxref\n9 1\n"), 0u) << classic_tail;
  EXPECT_EQ(classic_tail.find("/XRef"), std::string::npos) << classic_tail;
}

// An update in stream form lists one run, from the lowest number it writes: the numbers in
// between keep the places the sections before give them (an offset, an object stream, free),
// so that a reader walking the runs at every look-up meets one. A replaced object keeps its
// newest place even once the object stream holding its older copy has been read.
TEST(IncrementalWriter, StreamUpdateListsOneRunKeepingThePlacesBetween) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  b.add_object_stream(4, {{5, "(five)"}, {6, "(six)"}});
  b.add_object(7, "(seven)", 2);  // number 8 is never used
  b.add_object(9, "(nine)");
  b.set_root(1);
  b.write_xref_stream(10);
  auto doc = document_of(b);
  ASSERT_NE(doc, nullptr);
  const Bytes first = doc->save_incremental_update({{5, "5 0 obj\n(new five)\nendobj\n"},
                                                     {9, "9 0 obj\n(new nine)\nendobj\n"}},
                                                    {});
  ASSERT_FALSE(first.empty()) << doc->last_save_error();
  const std::string tail = tail_after(first, b.size());
  EXPECT_NE(tail.find("/Index [5 7]"), std::string::npos) << tail;
  auto reopened = KorExtract::KorPdfDocument::open_from_memory(first);
  ASSERT_NE(reopened, nullptr);
  EXPECT_FALSE(reopened->xref_damaged);
  const std::map<int, std::string> bodies = {{5, "(new five)"}, {6, "(six)"},
                                             {7, "(seven)"},    {9, "(new nine)"}};
  for (const auto& [num, body] : bodies) {
    EXPECT_NE(reopened->read_obj(num).body.find(body), std::string::npos) << num;
  }
  EXPECT_TRUE(reopened->read_obj(8).empty());
  EXPECT_EQ(reopened->read_obj(7).gen, 2);

  // Reading 6 loads the object stream, which still holds the old 5.
  EXPECT_NE(reopened->read_obj(6).body.find("(six)"), std::string::npos);
  const Bytes second =
      reopened->save_incremental_update({{3, "3 0 obj\n<< /Type /Page /Parent 2 0 R "
                                             "/MediaBox [0 0 612 792] /Rotate 90 >>\nendobj\n"}},
                                        {});
  ASSERT_FALSE(second.empty()) << reopened->last_save_error();
  auto again = KorExtract::KorPdfDocument::open_from_memory(second);
  for (const auto& [num, body] : bodies) {
    EXPECT_NE(again->read_obj(num).body.find(body), std::string::npos) << num;
  }
  EXPECT_NE(again->read_obj(3).dict.find("/Rotate 90"), std::string::npos);

  // Numbers far sparser than the objects the file holds keep their runs: a file numbering one
  // object 5,000,000 costs no rows for the numbers up to it.
  PdfBuilder sparse;
  sparse.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  sparse.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  sparse.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  sparse.add_object(5000000, "(far)");
  sparse.set_root(1);
  sparse.write_xref_stream(5000001);
  auto far = document_of(sparse);
  const Bytes update = far->save_incremental_update(
      {{3, "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n"}},
      {{5000002, "5000002 0 obj\n(new)\nendobj\n"}});
  ASSERT_FALSE(update.empty()) << far->last_save_error();
  const std::string far_tail = tail_after(update, sparse.size());
  EXPECT_NE(far_tail.find("/Index [3 1 5000002 2]"), std::string::npos) << far_tail;
  EXPECT_LT(far_tail.size(), 1000u);
}

// The last "startxref" points where no section starts, or the file has no section and no
// "startxref" at all: opening mended the index, the update lists every object, keeps the
// trailer's /ID and /Info and names no /Prev.
TEST(IncrementalWriter, RepairedFileIsListedWholeWithoutPrev) {
  PdfBuilder b = small_file("/Info 3 0 R /ID [<0A> <0B>]");
  const std::string sound = to_string(b.bytes());
  std::string nowhere = sound;
  nowhere.replace(nowhere.rfind("startxref"), std::string::npos, "startxref\n99999\n%%EOF\n");
  std::string unchained = sound;  // the trailer alone, after the objects
  const size_t table = unchained.rfind("xref\n", unchained.rfind("trailer"));
  unchained.erase(table, unchained.rfind("trailer") - table);
  unchained.erase(unchained.rfind("startxref"));
  unchained += "%%EOF\n";
  for (const std::string& text : {nowhere, unchained}) {
    SCOPED_TRACE(text.substr(text.rfind("trailer")));
    auto doc = KorExtract::KorPdfDocument::open_from_memory(to_bytes(text));
    ASSERT_EQ(doc->count_pages(), 1u);
    ASSERT_TRUE(doc->xref_damaged);
    const Bytes objects = doc->save_incremental_update({}, {{5, "5 0 obj 1 endobj\n"}});
    const Bytes pages =
        doc->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("BT ET")}}, {});
    for (const Bytes* out : {&objects, &pages}) {
      ASSERT_FALSE(out->empty());
      const std::string tail = tail_after(*out, text.size());
      EXPECT_EQ(tail.find("/Prev"), std::string::npos) << tail;
      EXPECT_NE(tail.find(" /Root 1 0 R /ID [<0A> <0B>] /Info 3 0 R >>"), std::string::npos)
          << tail;
      EXPECT_NE(tail.find("xref\n1 "), std::string::npos) << tail;  // every object from 1 on
      auto reopened = KorExtract::KorPdfDocument::open_from_memory(*out);
      EXPECT_FALSE(reopened->xref_damaged);
      EXPECT_EQ(reopened->count_pages(), 1u);
    }
  }
}

// A trailer whose /Size claims more objects than the file holds: new objects follow the highest
// number present, and /Size stays within what readers accept.
TEST(IncrementalWriter, NewNumbersFollowTheObjectsPresentWhateverSizeClaims) {
  for (const std::string claimed : {"8388608", "100000000"}) {
    SCOPED_TRACE(claimed);
    PdfBuilder b = small_file();
    const Bytes input = patched(b, {{"/Size 5", "/Size " + claimed}});
    auto doc = KorExtract::KorPdfDocument::open_from_memory(input);
    ASSERT_EQ(doc->count_pages(), 1u);
    const std::string pages = tail_after(
        doc->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("BT ET")}}, {}),
        input.size());
    EXPECT_EQ(pages.find("5 0 obj\n<< /Length 5 >>"), 0u) << pages;
    EXPECT_NE(pages.find("trailer\n<< /Size 8388608 "), std::string::npos) << pages;
    const std::string objects = tail_after(
        doc->save_incremental_update({}, {{5, "5 0 obj 1 endobj\n"}}), input.size());
    EXPECT_NE(objects.find("trailer\n<< /Size 8388608 "), std::string::npos) << objects;
  }
}

TEST(IncrementalWriter, OffsetsPastTenDigitsAreRefused) {
  Bytes out = korvane_test::to_bytes("keep");
  EXPECT_TRUE(KorExtract::append_xref_section(out, {{2, 9999999999ULL}, {1, 5}}));
  EXPECT_EQ(to_string(out), "keepxref\n1 2\n0000000005 00000 n \n9999999999 00000 n \n");

  Bytes unchanged = korvane_test::to_bytes("keep");
  EXPECT_FALSE(KorExtract::append_xref_section(unchanged, {{1, 5}, {2, 10000000000ULL}}));
  EXPECT_FALSE(KorExtract::append_xref_section(unchanged, {{0, 5}}));
  EXPECT_EQ(to_string(unchanged), "keep");
}

TEST(IncrementalWriter, SaveLeavesDocumentUnchangedAndRepeats) {
  PdfBuilder b = small_file();
  auto doc = document_of(b);
  ObjectTextMap added = {{5, "5 0 obj 1 endobj\n"}};
  Bytes first = doc->save_incremental_update({}, added);
  Bytes second = doc->save_incremental_update({}, added);
  EXPECT_EQ(first, second);
  EXPECT_EQ(doc->get_max_obj_id(), 4);
  EXPECT_EQ(doc->size, b.size());
}

TEST(IncrementalWriter, UpdateOpensAndChainsToASecondUpdate) {
  PdfBuilder b = small_file();
  auto doc = KorExtract::KorPdfDocument::open_from_memory(b.bytes());
  ASSERT_EQ(doc->count_pages(), 1u);
  int next = doc->get_max_obj_id() + 1;
  std::string page = "3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(next) +
                     " 0 R >>\nendobj\n";
  std::string content = std::to_string(next) +
                        " 0 obj\n<< /Length 8 >>\nstream\nBT 1 ET\nendstream\nendobj\n";
  Bytes first = doc->save_incremental_update({{3, page}}, {{next, content}});
  ASSERT_FALSE(first.empty());

  auto reopened = KorExtract::KorPdfDocument::open_from_memory(first);
  ASSERT_EQ(reopened->count_pages(), 1u);
  EXPECT_EQ(to_string(reopened->get_page_content(0)), "BT 1 ET\n\n");
  EXPECT_EQ(reopened->get_max_obj_id(), next);

  Bytes second = reopened->save_incremental_update({}, {{next + 1, "6 0 obj (x) endobj\n"}});
  ASSERT_FALSE(second.empty());
  ASSERT_GT(second.size(), first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
  auto again = KorExtract::KorPdfDocument::open_from_memory(second);
  EXPECT_EQ(again->count_pages(), 1u);
  EXPECT_EQ(to_string(again->get_page_content(0)), "BT 1 ET\n\n");
  EXPECT_EQ(again->read_obj(next + 1).body, "(x) ");
}

// What may go into an update's object stream: one whole value, whatever its strings hold.
TEST(PackableValue, OneWholeValueOnly) {
  struct Case {
    const char* text;
    bool packable;
  };
  const Case cases[] = {
      {"4 0 obj\n<< /Note (upstream) >>\nendobj\n", true},
      {"4 0 obj\n[/endstream (stream)]\nendobj\n", true},
      {"4 0 obj\n<< /Length 2 >>\nstream\nab\nendstream\nendobj\n", false},
      {"4 0 obj\n<< /Note (never closed >>\nendobj\n", false},
      {"5 0 obj\n(another number)\nendobj\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KorExtract::packable_value(c.text, 4).has_value(), c.packable) << c.text;
  }
}

}  // namespace
