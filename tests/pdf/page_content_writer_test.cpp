/*
 * Tests the incremental writer. It appends new content streams, rewritten page dictionaries,
 * replaced streams, a cross-reference section and a trailer after the document's original bytes.
 * The text helpers that replace, insert, set, remove or deduplicate dictionary entries are checked
 * on raw dictionary text with comments, strings, nested dictionaries and repeated keys. Writer
 * output is compared exactly or searched in the tail after the original file, and every refusal
 * must return empty bytes and set last_save_error(). The file writers must produce the same bytes
 * as the byte writer, leave the target alone on failure, keep its mode and symlink, and leave no
 * temporary file.
 */
#include "pdf/page_content_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "pdf/document.h"
#include "pdf/incremental_writer.h"
#include "pdf/limits.h"
#include "support/corpus.h"
#include "support/pdf_builder.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using KorExtract::PageContentMap;
using KorExtract::StreamBytesMap;
using korvane_test::Bytes;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;
using korvane_test::to_string;
using korvane_test::xref_entry_line;

// Catalog 1, page tree 2, pages 10.. with contents 20.., and optionally object 40.
PdfBuilder pages_file(int pages, bool with_forty = false) {
  // Objects 10+i and 20+i must not collide with 1, 2 or 40, so this holds for up to 10 pages. With
  // with_forty the highest number is 40, so new objects start at 41; without it they start right
  // after the last content stream.
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(10 + i) + " 0 R ";
  b.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) {
    b.add_object(10 + i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(20 + i) +
                             " 0 R >>");
    b.add_stream(20 + i, "", to_bytes("BT (p" + std::to_string(i) + ") Tj ET"));
  }
  if (with_forty) b.add_object(40, "(filler)");
  b.set_root(1);
  b.write_xref_table();
  return b;
}

// root_id and page_ids are set directly instead of being found by opening, so a test can list page
// objects that do not exist (33, 77) or no pages at all.
std::shared_ptr<KorExtract::KorPdfDocument> document_of(const PdfBuilder& b,
                                                        std::vector<int> page_ids) {
  auto doc = korvane_test::make_document(b);
  doc->root_id = b.root();
  doc->page_ids = std::move(page_ids);
  return doc;
}

// from is normally the original file's size, so the result is only what the update appended; from
// must not exceed out.size().
std::string tail_after(const Bytes& out, size_t from) {
  return std::string(out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
}

// Replacement covers single references, flat and nested arrays, comments inside the value, null,
// and a bare key with no value. The leading whitespace before the value is kept. When there is no
// page-level /Contents, " /Contents 9 0 R " goes right before the final ">>", which gives the
// double space. Keys inside nested dictionaries and strings, and /ContentsX, are not matched.
TEST(PageContentWriter, ContentsValueIsReplacedOrInserted) {
  struct Case {
    std::string dict;
    std::string expected;
  };
  const Case cases[] = {
      {"<< /Type /Page /Contents 4 0 R >>", "<< /Type /Page /Contents 9 0 R >>"},
      {"<< /Contents [4 0 R 5 0 R] /Parent 2 0 R >>", "<< /Contents 9 0 R /Parent 2 0 R >>"},
      {"<< /Contents [[4 0 R] [5 0 R]] >>", "<< /Contents 9 0 R >>"},
      {"<< /Contents\n  12 0 R/Parent 2 0 R >>", "<< /Contents\n  9 0 R/Parent 2 0 R >>"},
      {"<< /Contents % 4 0 R\n [5 0 R % ]\n 6 0 R] >>", "<< /Contents % 4 0 R\n 9 0 R >>"},
      {"<< /Contents null>>", "<< /Contents 9 0 R>>"},
      {"<< /Type /Page >>", "<< /Type /Page  /Contents 9 0 R >>"},
      {"<< /Contents/X >>", "<< /Contents 9 0 R >>"},  // never a second key
      {"<< /Contents >>", "<< /Contents 9 0 R >>"},
      // No space after the key: the reference must not run into it.
      {"<< /Contents[4 0 R] >>", "<< /Contents 9 0 R >>"},
      {"<< /Contents[4 0 R]>>", "<< /Contents 9 0 R>>"},
      // Only the page's own entry: nested dictionaries (inline annotations) keep theirs.
      {"<< /Annots [<< /Contents (Hello) >>] /Contents 4 0 R >>",
       "<< /Annots [<< /Contents (Hello) >>] /Contents 9 0 R >>"},
      {"<< /Annots [<< /Contents (Hi) >>] >>", "<< /Annots [<< /Contents (Hi) >>]  /Contents 9 0 R >>"},
      {"<< /A << /Contents 4 0 R >> /T (/Contents 5 0 R) /Contents 6 0 R >>",
       "<< /A << /Contents 4 0 R >> /T (/Contents 5 0 R) /Contents 9 0 R >>"},
      {"<< /ContentsX 3 /Contents 4 0 R >>", "<< /ContentsX 3 /Contents 9 0 R >>"},
      {"<< /ContentsX 3 >>", "<< /ContentsX 3  /Contents 9 0 R >>"},
      {"<< /A << /B 1 >> >>", "<< /A << /B 1 >>  /Contents 9 0 R >>"},
      // An array that never closes stops before the dictionary's end.
      {"<< /Contents [4 0 R >>", "<< /Contents 9 0 R>>"},
      {"/Type /Page", "/Type /Page"},
      {"<< /Contents", "<< /Contents 9 0 R "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KorExtract::replace_contents_value(c.dict, "9 0 R"), c.expected) << c.dict;
  }
  // The reference goes before the last ">>", not the first: in "<< /A 1 >> >>" the inner
  // dictionary's end is skipped. Text with no ">>" at all comes back unchanged.
  EXPECT_EQ(KorExtract::insert_contents_ref("<< /A 1 >> >>", "7 0 R"),
            "<< /A 1 >>  /Contents 7 0 R >>");
  EXPECT_EQ(KorExtract::insert_contents_ref("no end", "7 0 R"), "no end");
}

// A page dictionary holding comments is written whole: its entries after a comment that holds
// ">>" or "]" are its own.
TEST(PageContentWriter, PageWithCommentsKeepsEveryEntry) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page % >>\n/Parent 2 0 R /Contents [4 0 R % ]\n 4 0 R] "
                  "/Resources << /Font << /F1 6 0 R >> >> >>");
  b.add_stream(4, "", to_bytes("BT ET"));
  b.set_root(1);
  b.write_xref_table();
  auto doc = document_of(b, {3});
  const Bytes out =
      doc->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("q Q")}}, {});
  ASSERT_FALSE(out.empty());
  EXPECT_NE(tail_after(out, b.size())
                .find("3 0 obj\n<< /Type /Page % >>\n/Parent 2 0 R /Contents 5 0 R "
                      "/Resources << /Font << /F1 6 0 R >> >> >>\nendobj\n"),
            std::string::npos)
      << tail_after(out, b.size());
}

// The key and its whole value go: a reference, a number, or a nested array together with its inner
// arrays. The spaces around the entry stay, which is where the double space comes from. An
// unclosed array stops before ">>", and a key at the very end with no value is removed alone.
TEST(PageContentWriter, StreamEntriesAreRemovedWhole) {
  struct Case {
    std::string dict;
    std::string key;
    std::string expected;
  };
  const Case cases[] = {
      {"<< /Length 10 0 R /N 1 >>", "/Length", "<<  /N 1 >>"},
      {"<< /Length 42/N 1 >>", "/Length", "<< /N 1 >>"},
      // The key must end at a name boundary: /Length1 and its value stay.
      {"<< /Length1 5000 /Length 300 >>", "/Length", "<< /Length1 5000  >>"},
      {"<< /Length1 5000 >>", "/Length", "<< /Length1 5000 >>"},
      {"<< /Filter [/FlateDecode [/A85]] /DecodeParms << /Predictor 12 >> >>", "/Filter",
       "<<  /DecodeParms << /Predictor 12 >> >>"},
      {"<< /Filter /FlateDecode/DecodeParms null >>", "/Filter", "<< /DecodeParms null >>"},
      {"<< /Filter [/FlateDecode >>", "/Filter", "<< >>"},
      {"<< /N 1 /Length", "/Length", "<< /N 1 "},
      {"<< /N 1 >>", "/Length", "<< /N 1 >>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KorExtract::remove_dict_entry(c.dict, c.key), c.expected) << c.dict;
  }
}

// A key written more than once: a writer that replaces or removes it leaves no repeat, so no
// reader can take an earlier value than the one written.
TEST(PageContentWriter, RepeatedKeysLeaveOneEntry) {
  // Three /Contents entries with other keys between them. Writers that replace or set the key drop
  // the earlier copies and write the value at the last one's position. keep_last_entry leaves the
  // last value as it is.
  const std::string dict = "<< /Contents 4 0 R /A 1 /Contents [5 0 R] /Contents 6 0 R /B 2 >>";
  const struct {
    const char* writer;
    std::string got;
    std::string expected;
  } cases[] = {
      {"replace_contents_value", KorExtract::replace_contents_value(dict, "9 0 R"),
       "<<  /A 1  /Contents 9 0 R /B 2 >>"},
      {"set_dict_value", KorExtract::set_dict_value(dict, "/Contents", "9 0 R"),
       "<<  /A 1  /Contents 9 0 R /B 2 >>"},
      {"set_dict_value, escaped repeats", KorExtract::set_dict_value(
           "<< /A 1 /#41 2 /B 3 >>", "/A", "7"), "<<  /A 7 /B 3 >>"},
      {"remove_dict_entry", KorExtract::remove_dict_entry(dict, "/Contents"), "<<  /A 1   /B 2 >>"},
      {"keep_last_entry", KorExtract::keep_last_entry(dict, "/Contents"),
       "<<  /A 1  /Contents 6 0 R /B 2 >>"},
      {"keep_last_entry, one entry", KorExtract::keep_last_entry("<< /A 1 >>", "/A"),
       "<< /A 1 >>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.writer;
}

// Page 3 has generation 3, and its /Contents is an array, so the expected bytes also show the
// array collapsing to one reference.
TEST(PageContentWriter, WritesContentStreamPageAndTrailerExactly) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R] >>", 3);
  b.add_stream(4, "", to_bytes("BT ET"));
  b.set_root(1);
  b.write_xref_table("/ID [<01>] /Info 4 0 R");
  auto doc = document_of(b, {3});

  Bytes out = doc->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("q Q")}}, {});
  ASSERT_FALSE(out.empty());
  const size_t base = b.size();
  // /Length 3 counts only "q Q"; the line feed the writer adds before endstream is not part of it.
  const std::string stream = "5 0 obj\n<< /Length 3 >>\nstream\nq Q\nendstream\nendobj\n";
  const std::string page =
      "3 3 obj\n<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>\nendobj\n";
  // The section starts right after the two appended objects, so its offset is base plus both
  // object lengths.
  const size_t xref = base + stream.size() + page.size();
  // The page keeps its generation in its entry; the trailer carries /ID and /Info over.
  const std::string expected = stream + page + "xref\n3 1\n" +
                               xref_entry_line(base + stream.size(), 3) + "5 1\n" +
                               xref_entry_line(base) + "trailer\n<< /Size 6 /Root 1 0 R /Prev " +
                               std::to_string(b.last_xref_offset()) + " /ID [<01>] /Info 4 0 R >>\nstartxref\n" +
                               std::to_string(xref) + "\n%%EOF\n";
  EXPECT_EQ(tail_after(out, base), expected);
}

// Worked trace: indexes -1 and 6 are out of range, and index 3 names missing object 33. Only
// indexes 2 and 5 (objects 12 and 15) are written, and they take 41 and 42 because 40 is the
// highest number. Their content is written in ascending index order. "B\n" and "D\r" already end
// in a line-end byte, so no line feed is added after them. The section lists 12, 15, and 41–42 as
// one run, and /Size is 43.
TEST(PageContentWriter, NumbersPagesInIndexOrderAndSkipsWhatCannotBeWritten) {
  PdfBuilder b = pages_file(6, true);
  // Index 3 names an object that does not exist (33): it is skipped and takes no number.
  auto doc = document_of(b, {10, 11, 12, 33, 14, 15});
  PageContentMap pages = {{-1, to_bytes("A")}, {2, to_bytes("B\n")}, {3, to_bytes("C")},
                          {5, to_bytes("D\r")}, {6, to_bytes("E")}};
  Bytes out = doc->save_multiple_pages_content_incremental_to_bytes(pages, {});
  ASSERT_FALSE(out.empty());
  std::string tail = tail_after(out, b.size());
  EXPECT_EQ(tail.find("41 0 obj\n<< /Length 2 >>\nstream\nB\nendstream\nendobj\n"
                      "12 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 41 0 R >>\nendobj\n"
                      "42 0 obj\n<< /Length 2 >>\nstream\nD\rendstream\nendobj\n"
                      "15 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 42 0 R >>\nendobj\n"
                      "xref\n12 1\n"),
            0u)
      << tail;
  EXPECT_NE(tail.find("15 1\n"), std::string::npos);
  EXPECT_NE(tail.find("41 2\n"), std::string::npos);
  EXPECT_NE(tail.find("trailer\n<< /Size 43 /Root 1 0 R /Prev "), std::string::npos);
}

// Empty content still gets one line feed before endstream, while /Length stays 0. The new stream
// is 21 because 20 is the highest number.
TEST(PageContentWriter, EmptyContentGetsOneLineFeed) {
  PdfBuilder b = pages_file(1);
  auto doc = document_of(b, {10});
  Bytes out = doc->save_multiple_pages_content_incremental_to_bytes({{0, {}}}, {});
  EXPECT_NE(to_string(out).find("21 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n"),
            std::string::npos);
}

// Stream 30 keeps /Length1 and /Subtype. Its /Filter array and its indirect /Length are removed
// whole, and a new /Length 4 goes before ">>". Stream 55 is not in the document, so nothing is
// written for it. The page's new content takes 32, after 31, and /Size becomes 33.
TEST(PageContentWriter, RewrittenStreamLosesLengthAndFilterWhole) {
  PdfBuilder b = pages_file(1);
  b.add_object(30,
               "<< /Length1 99 /Filter [/FlateDecode /A85] /Length 31 0 R /Subtype /Form >>\n"
               "stream\nxxxxxxxx\nendstream");
  b.add_object(31, "8");
  b.write_xref_table();
  auto doc = document_of(b, {10});
  StreamBytesMap streams = {{30, to_bytes("0 g\n")}, {55, to_bytes("lost")}};
  Bytes out = doc->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("q Q\n")}},
                                                                    streams);
  ASSERT_FALSE(out.empty());
  std::string tail = tail_after(out, b.size());
  EXPECT_NE(tail.find("30 0 obj\n<< /Length1 99   /Subtype /Form  /Length 4 >>\nstream\n0 g\n"
                      "endstream\nendobj\nxref\n"),
            std::string::npos)
      << tail;
  EXPECT_EQ(tail.find("55 0 obj"), std::string::npos);
  EXPECT_NE(tail.find("32 0 obj\n<< /Length 4 >>\nstream\nq Q\nendstream"), std::string::npos);
  EXPECT_NE(tail.find("/Size 33 "), std::string::npos);
}

// Each refusal keeps its reason for the caller.
TEST(PageContentWriter, NothingWrittenGivesEmpty) {
  PdfBuilder b = pages_file(2);
  auto doc = document_of(b, {10, 11});
  // With an empty page map nothing is written, even though a stream replacement is given.
  EXPECT_TRUE(doc->save_multiple_pages_content_incremental_to_bytes({}, {{20, to_bytes("x")}})
                  .empty());
  EXPECT_TRUE(doc->save_multiple_pages_content_incremental_to_bytes({{5, to_bytes("x")}}, {})
                  .empty());
  EXPECT_EQ(doc->last_save_error(), "no page to write has a readable page object");

  // Without page_ids, the fallback content ids do not make a page tree to write into.
  auto no_pages = document_of(b, {});
  no_pages->fallback_content_ids = {20};
  EXPECT_TRUE(
      no_pages->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("x")}}, {}).empty());
  EXPECT_EQ(no_pages->last_save_error(),
            "the document has no readable page tree to write pages into");

  auto missing_page = document_of(b, {77});
  EXPECT_TRUE(
      missing_page->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("x")}}, {})
          .empty());
  EXPECT_EQ(missing_page->last_save_error(), "no page to write has a readable page object");

  auto no_root = document_of(b, {10});
  no_root->root_id = -1;
  EXPECT_TRUE(
      no_root->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("x")}}, {}).empty());
  EXPECT_EQ(no_root->last_save_error(),
            "the document has no catalog (/Root) for the update's trailer to name");

  std::string text = to_string(b.bytes());
  // erase drops "startxref" and everything after it, so the table is still there but nothing
  // points at it, and the open goes through repair.
  text.erase(text.rfind("startxref"));
  auto unchained = KorExtract::KorPdfDocument::open_from_memory(to_bytes(text));
  ASSERT_TRUE(unchained);
  ASSERT_EQ(unchained->count_pages(), 2u);
  // No section to chain to: the update lists every object opening found.
  const auto whole =
      unchained->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("x")}}, {});
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(KorExtract::KorPdfDocument::open_from_memory(whole)->count_pages(), 2u);
  unchained->xref_damaged = false;  // an index opening did not mend cannot be listed whole
  EXPECT_TRUE(
      unchained->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("x")}}, {})
          .empty());
  EXPECT_EQ(unchained->last_save_error(),
            "the file has no usable cross-reference section for an update to chain to");
}

TEST(PageContentWriter, UnreadablePreviousSectionListsEveryObject) {
  // The file's startxref points into its header, so opening finds the objects by scanning.
  // The update must list them all, or a reader following its section would lose the pages.
  PdfBuilder b = pages_file(2);
  // startxref 5 does not lead to the table, so the open finds the objects by scanning.
  std::string text = to_string(b.bytes());
  size_t at = text.rfind("startxref\n");
  text = text.substr(0, at) + "startxref\n5\n%%EOF\n";
  auto doc = KorExtract::KorPdfDocument::open_from_memory(to_bytes(text));
  ASSERT_EQ(doc->count_pages(), 2u);

  Bytes pages_out = doc->save_multiple_pages_content_incremental_to_bytes({{1, to_bytes("1 g\n")}}, {});
  ASSERT_FALSE(pages_out.empty());
  // The tail starts after the damaged text, because those are the bytes the document holds, not
  // b.bytes().
  std::string tail = tail_after(pages_out, text.size());
  // A subsection starting at 1 shows the update lists the catalog and page tree too, not just the
  // objects it changed.
  EXPECT_NE(tail.find("xref\n1 2\n"), std::string::npos) << tail;
  auto reopened = KorExtract::KorPdfDocument::open_from_memory(pages_out);
  ASSERT_EQ(reopened->count_pages(), 2u);
  EXPECT_EQ(to_string(reopened->get_page_content(0)), "BT (p0) Tj ET\n");
  EXPECT_EQ(to_string(reopened->get_page_content(1)), "1 g\n\n");

  // save_incremental_update with whole object texts takes the same listing path, and it still
  // keeps both pages.
  Bytes objects_out = doc->save_incremental_update({}, {{30, "30 0 obj (x) endobj\n"}});
  auto with_object = KorExtract::KorPdfDocument::open_from_memory(objects_out);
  EXPECT_EQ(with_object->count_pages(), 2u);
  EXPECT_EQ(with_object->read_obj(30).body, "(x) ");
}

// An encrypted document is refused by the byte writer and by the file writer with the same text,
// and the file writer does not create the target path.
TEST(PageContentWriter, EncryptedDocumentIsRefused) {
  PdfBuilder b = pages_file(1);
  auto doc = document_of(b, {10});
  doc->encrypted = true;
  EXPECT_TRUE(doc->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("x")}}, {}).empty());
  EXPECT_EQ(doc->last_save_error(), KorExtract::kEncryptedSaveError);
  korvane_test::ScratchDir dir("encrypted");
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.file("never-written.pdf");
  EXPECT_FALSE(doc->save_page_content_incremental(0, to_bytes("x"), path));
  EXPECT_EQ(doc->last_save_error(), KorExtract::kEncryptedSaveError);
  EXPECT_FALSE(fs::exists(path));
}

TEST(PageContentWriter, NewNumbersStayWithinTheLargestObjectNumber) {
  constexpr int kMax = KorExtract::limits::kMaxObjectNumber;
  PdfBuilder b = pages_file(2);
  auto doc = document_of(b, {10, 11});
  // This entry makes kMax-1 the highest known number, so one new stream takes kMax itself. The
  // expected 8388607 and 8388608 in the output are kMax and kMax+1, the /Size. A second page would
  // need kMax+1, so that call is refused whole, with the limit named in the error.
  doc->objstm_entries[kMax - 1] = {20, 0};
  // One page takes the largest number readers accept; a second page would pass it.
  Bytes one = doc->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("x")}}, {});
  EXPECT_NE(to_string(one).find("/Contents 8388607 0 R"), std::string::npos);
  EXPECT_NE(to_string(one).find("/Size 8388608 "), std::string::npos);
  EXPECT_TRUE(doc->save_multiple_pages_content_incremental_to_bytes(
                     {{0, to_bytes("x")}, {1, to_bytes("y")}}, {})
                  .empty());
  EXPECT_NE(doc->last_save_error().find("8388607"), std::string::npos);
}

// A cross-reference stream that leaves itself out of its entries still holds its number: the
// new content takes the number after it, and the update's own stream the next one.
TEST(PageContentWriter, NewNumbersPassAStreamThatLeavesItselfOut) {
  PdfBuilder b = pages_file(1);
  // The cross-reference stream is written as object 50, and the listed offsets leave it out. The
  // writer must still skip 50: the content takes 51, the update's own stream takes 52, and /Size
  // is 53.
  b.write_xref_stream(50);
  std::map<int, uint64_t> listed = b.offsets();
  listed.erase(50);
  auto doc = korvane_test::make_document(b.bytes(), listed);
  doc->root_id = b.root();
  doc->page_ids = {10};
  const std::string tail =
      tail_after(doc->save_multiple_pages_content_incremental_to_bytes({{0, to_bytes("x")}}, {}),
                 b.size());
  EXPECT_EQ(tail.find("51 0 obj\n<< /Length 1 >>"), 0u) << tail;
  EXPECT_NE(tail.find("/Contents 51 0 R"), std::string::npos) << tail;
  EXPECT_NE(tail.find("52 0 obj\n<< /Type /XRef /Size 53 "), std::string::npos) << tail;
}

// A page object named at several indexes keeps one result per index: a listing in the call
// gets a copy of its own, put into its node's /Kids where it was named, and the object stays
// with the listings outside the call. The update never writes one number twice.
TEST(PageContentWriter, PageObjectNamedTwiceGetsACopyPerListing) {
  const std::string page3 = "<< /Type /Page /Parent 2 0 R /Contents 20 0 R >>";
  const std::string page4 = "<< /Type /Page /Parent 2 0 R /Contents 21 0 R >>";
  struct Case {
    const char* name;
    std::string root;
    std::vector<std::pair<int, std::string>> objects;
    PageContentMap pages;
    std::vector<std::string> contents;  // of every page of the result; empty when refused
    std::string refusal;
  };
  // In these cases page object 3 is listed twice. If both of its listings are in the call, each
  // gets its own result. If only one is, a copy goes into that slot and object 3 stays with the
  // other listing. A second listing inside an inline /Kids dictionary cannot take a copy, so that
  // call is refused.
  const std::vector<Case> cases = {
      {"both listings in the call", "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>", {},
       {{0, to_bytes("A")}, {2, to_bytes("C")}}, {"A\n", "p1\n", "C\n"}, ""},
      {"the second listing only", "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>", {},
       {{2, to_bytes("C")}}, {"p0\n", "p1\n", "C\n"}, ""},
      {"the first listing only", "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>", {},
       {{0, to_bytes("A")}, {1, to_bytes("B")}}, {"A\n", "B\n", "p0\n"}, ""},
      {"named under two nodes", "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 2 >>",
       {{6, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>"},
        {7, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >>"}},
       {{0, to_bytes("A")}, {1, to_bytes("C")}}, {"A\n", "C\n", "p1\n"}, ""},
      {"kids in an array object of their own", "<< /Type /Pages /Kids 9 0 R /Count 2 >>",
       {{9, "[3 0 R 3 0 R]"}}, {{0, to_bytes("A")}, {1, to_bytes("C")}}, {"A\n", "C\n"}, ""},
      {"the second listing in a node written in place",
       "<< /Type /Pages /Kids [3 0 R << /Type /Pages /Kids [3 0 R] >>] /Count 2 >>", {},
       {{1, to_bytes("C")}}, {},
       "page 1 shares its page object with another page and is named in a /Kids array written "
       "in place, where no copy of its own can be put"},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, c.root);
    b.add_object(3, page3);
    b.add_object(4, page4);
    b.add_stream(20, "", to_bytes("p0"));
    b.add_stream(21, "", to_bytes("p1"));
    for (const auto& [num, text] : c.objects) b.add_object(num, text);
    b.set_root(1);
    b.write_xref_table();
    auto doc = KorExtract::KorPdfDocument::open_from_memory(b.bytes());
    ASSERT_NE(doc, nullptr) << c.name;
    const Bytes out = doc->save_multiple_pages_content_incremental_to_bytes(c.pages, {});
    if (c.contents.empty()) {
      EXPECT_TRUE(out.empty()) << c.name;
      EXPECT_EQ(doc->last_save_error(), c.refusal) << c.name;
      continue;
    }
    ASSERT_FALSE(out.empty()) << c.name << ": " << doc->last_save_error();
    auto saved = KorExtract::KorPdfDocument::open_from_memory(out);
    ASSERT_NE(saved, nullptr) << c.name;
    std::vector<std::string> contents;
    for (size_t i = 0; i < saved->count_pages(); ++i) {
      contents.push_back(to_string(saved->get_page_content(static_cast<int>(i))));
    }
    EXPECT_EQ(contents, c.contents) << c.name;
    // Each number at most once in the update's section.
    const std::string tail = tail_after(out, b.size());
    // This checks that no number from 1 to 39 has a "N 0 obj" header twice. Putting "\n" before
    // the tail lets the first object match the same pattern as the rest.
    for (int num = 1; num < 40; ++num) {
      const std::string header = "\n" + std::to_string(num) + " 0 obj\n";
      const size_t first = ("\n" + tail).find(header);
      if (first != std::string::npos) {
        EXPECT_EQ(("\n" + tail).find(header, first + 1), std::string::npos) << c.name << num;
      }
    }
  }
}

// Each test gets a fresh mkdtemp directory under the system temp path. TearDown removes it with
// everything inside, and entries() counts what is left in it, to show that no temporary file was
// left behind.
class PageContentFileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "korvane-pcw-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  // ASSERT_NE here returns only from write, not from the calling test, so a failed fopen leaves
  // the test running with no file written.
  static void write(const std::string& p, const std::string& text) {
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  std::string dir_;
};

// The single-page writer at index 1 must produce the same bytes as the map writer given {{1,
// ...}}.
TEST_F(PageContentFileWriter, WritesTheSameBytesAsTheByteWriter) {
  PdfBuilder b = pages_file(2);
  auto doc = document_of(b, {10, 11});
  PageContentMap pages = {{1, to_bytes("0 0 m\n")}};
  Bytes bytes = doc->save_multiple_pages_content_incremental_to_bytes(pages, {});
  ASSERT_TRUE(doc->save_multiple_pages_content_incremental(pages, path("out.pdf"), {}));
  EXPECT_EQ(korvane_test::read_file_bytes(path("out.pdf")), bytes);
  ASSERT_TRUE(doc->save_page_content_incremental(1, to_bytes("0 0 m\n"), path("one.pdf")));
  EXPECT_EQ(korvane_test::read_file_bytes(path("one.pdf")), bytes);
  EXPECT_EQ(entries(), 2u);  // no temporary file left behind
}

// These calls must all fail without creating anything: an empty path, a missing parent directory,
// index 1 of a one-page document, index -1, and an empty path again.
TEST_F(PageContentFileWriter, FailuresLeaveThePathAlone) {
  PdfBuilder b = pages_file(1);
  auto doc = document_of(b, {10});
  PageContentMap pages = {{0, to_bytes("x")}};
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental(pages, "", {}));
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental(pages, path("no/such/dir.pdf"), {}));
  EXPECT_FALSE(doc->save_page_content_incremental(1, to_bytes("x"), path("a.pdf")));
  EXPECT_FALSE(doc->save_page_content_incremental(-1, to_bytes("x"), path("a.pdf")));
  EXPECT_FALSE(doc->save_page_content_incremental(0, to_bytes("x"), ""));
  EXPECT_EQ(entries(), 0u);

  // Nothing to save: an existing file is neither truncated nor replaced.
  write(path("keep.pdf"), "old");
  // Index 3 is out of range, so nothing would be written, and the existing file must keep its
  // bytes.
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental({{3, to_bytes("x")}},
                                                            path("keep.pdf"), {}));
  EXPECT_EQ(to_string(korvane_test::read_file_bytes(path("keep.pdf"))), "old");

  // A directory in the way, and a file that may not be written.
  fs::create_directory(path("sub.pdf"));
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental(pages, path("sub.pdf"), {}));
  // The read-only check is skipped when running as root, since a 0444 mode does not stop root from
  // writing.
  if (geteuid() != 0) {
    chmod(path("keep.pdf").c_str(), 0444);
    EXPECT_FALSE(doc->save_multiple_pages_content_incremental(pages, path("keep.pdf"), {}));
    EXPECT_EQ(to_string(korvane_test::read_file_bytes(path("keep.pdf"))), "old");
  }
  // Only keep.pdf and the sub.pdf directory remain.
  EXPECT_EQ(entries(), 2u);
}

TEST_F(PageContentFileWriter, ReplacesExistingFileKeepingModeAndLinks) {
  PdfBuilder b = pages_file(1);
  auto doc = document_of(b, {10});
  write(path("target.pdf"), "old contents that are longer than nothing");
  chmod(path("target.pdf").c_str(), 0640);
  fs::create_symlink("target.pdf", path("link.pdf"));
  // Saving through the symlink writes its target: the link stays a link, and the target gets the
  // new bytes and keeps its 0640 mode.
  ASSERT_TRUE(doc->save_page_content_incremental(0, to_bytes("q Q\n"), path("link.pdf")));
  EXPECT_TRUE(fs::is_symlink(path("link.pdf")));
  Bytes written = korvane_test::read_file_bytes(path("target.pdf"));
  EXPECT_EQ(written, doc->save_multiple_pages_content_incremental_to_bytes(
                         {{0, to_bytes("q Q\n")}}, {}));
  struct stat st;
  ASSERT_EQ(stat(path("target.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(), 2u);
}

TEST_F(PageContentFileWriter, SavingOverTheOpenSourceKeepsItReadable) {
  PdfBuilder b = pages_file(1);
  write(path("doc.pdf"), to_string(b.bytes()));
  auto doc = KorExtract::KorPdfDocument::open(path("doc.pdf"));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->count_pages(), 1u);
  ASSERT_TRUE(doc->save_page_content_incremental(0, to_bytes("0 g\n"), path("doc.pdf")));
  // The open document still sees the bytes it opened, also when they are mapped.
  EXPECT_EQ(Bytes(doc->data, doc->data + doc->size), b.bytes());
  EXPECT_EQ(to_string(doc->get_page_content(0)), "BT (p0) Tj ET\n");

  auto updated = KorExtract::KorPdfDocument::open(path("doc.pdf"));
  ASSERT_TRUE(updated);
  EXPECT_EQ(to_string(updated->get_page_content(0)), "0 g\n\n");
  // A second save from the first document starts again from the bytes it opened.
  ASSERT_TRUE(doc->save_page_content_incremental(0, to_bytes("1 g\n"), path("doc.pdf")));
  auto again = KorExtract::KorPdfDocument::open(path("doc.pdf"));
  // Equal sizes show that the second save appends to the original bytes, not to the first update.
  EXPECT_EQ(again->size, updated->size);
  EXPECT_EQ(to_string(again->get_page_content(0)), "1 g\n\n");
}

}  // namespace
