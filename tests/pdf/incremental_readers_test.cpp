// Incremental updates of damaged and unusual files, read back by this library and by qpdf: an
// update must not hide objects, pages or revisions from a reader that reads the file's
// cross-reference data as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/incremental_writer.h"
#include "pdf/xref_stream_rows.h"
#include "support/pdf_builder.h"
#include "support/qpdf_check.h"
#include "support/requirements.h"
#include "support/scratch_dir.h"

namespace {

using KorExtract::KorPdfDocument;
using korvane_test::Bytes;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;
using korvane_test::to_string;

constexpr const char* kFont = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                              "/BaseFont /Helvetica >> >> >>";

std::string page_text(const std::string& words) {
  return "BT /F1 12 Tf 72 700 Td (" + words + ") Tj ET";
}

// The entries of the cross-reference section that the last "startxref" names, read as a reader
// that trusts the section would read them (a classic table, or a stream as the writers write
// it: unfiltered).
std::map<int, uint64_t> newest_section(const Bytes& file) {
  const std::string text = to_string(file);
  std::map<int, uint64_t> entries;
  const size_t kw = text.rfind("startxref");
  if (kw == std::string::npos) return entries;
  const size_t at = std::stoull(text.substr(kw + 9));
  if (at >= text.size()) return entries;
  if (text.compare(at, 5, "xref\n") != 0) {
    const KorExtract::KorPdfObject stream =
        korvane_test::make_document(file, {})->read_obj_from_offset(0, at);
    KorExtract::XrefStreamLayout layout;
    if (!KorExtract::read_xref_stream_layout(stream.dict, layout)) return entries;
    KorExtract::for_each_xref_stream_row(layout, stream.stream, [&](const auto& row) {
      if (row.type == 1) entries[static_cast<int>(row.number)] = row.f2;
      return true;
    });
    return entries;
  }
  size_t pos = at + 5;
  while (pos < text.size() && text.compare(pos, 7, "trailer") != 0) {
    int first = 0, count = 0;
    const size_t line_end = text.find('\n', pos);
    if (std::sscanf(text.c_str() + pos, "%d %d", &first, &count) != 2 ||
        line_end == std::string::npos || count < 0) {
      break;
    }
    pos = line_end + 1;
    for (int i = 0; i < count && pos + 20 <= text.size(); ++i, pos += 20)
      entries[first + i] = std::stoull(text.substr(pos, 10));
  }
  return entries;
}

// Whether the header of object num stands at offset.
bool header_at(const Bytes& file, uint64_t offset, int num) {
  const std::string header = std::to_string(num) + " 0 obj";
  return offset + header.size() <= file.size() &&
         std::equal(header.begin(), header.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

class IncrementalReaders : public ::testing::Test {
 protected:
  // qpdf's problems with the update that it did not have with the file it was made from, and
  // the page count it reads from the update.
  struct Verdict {
    std::vector<std::string> new_problems;
    int pages = -1;
    int status = -1;
  };
  Verdict qpdf_verdict(const Bytes& input, const Bytes& output) {
    Verdict v;
    if (!korvane_test::qpdf_available()) return v;
    const std::string in = dir_.file("in.pdf");
    const std::string out = dir_.file("out.pdf");
    EXPECT_TRUE(korvane_test::write_bytes(in, input));
    EXPECT_TRUE(korvane_test::write_bytes(out, output));
    const korvane_test::QpdfReport before = korvane_test::qpdf_check(in);
    const korvane_test::QpdfReport after = korvane_test::qpdf_check(out);
    std::set_difference(after.problems.begin(), after.problems.end(), before.problems.begin(),
                        before.problems.end(), std::back_inserter(v.new_problems));
    v.pages = korvane_test::qpdf_page_count(out);
    v.status = after.status;
    return v;
  }

  korvane_test::ScratchDir dir_{"incr-readers"};
};

// A cross-reference stream whose /Index leaves its own object out still numbers it: new
// objects come after it, or other readers read the section as the page's content.
TEST_F(IncrementalReaders, NewNumbersPassTheCrossReferenceStreamsOwnObject) {
  KORVANE_REQUIRE_INPUT(korvane_test::qpdf_available(), "qpdf");
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ") + kFont +
                      " /Contents 4 0 R >>");
  b.add_stream(4, "", to_bytes(page_text("Old")));
  b.set_root(1);
  korvane_test::XrefStreamOptions opts;
  opts.list_self = false;
  b.write_xref_stream(5, opts);
  ASSERT_NE(to_string(b.bytes()).find("/Size 6 /W [1 4 2] /Index [0 5]"), std::string::npos);

  auto doc = KorPdfDocument::open_from_memory(b.bytes());
  ASSERT_EQ(doc->count_pages(), 1u);
  EXPECT_EQ(doc->get_max_obj_id(), 5);
  const Bytes pages = doc->save_multiple_pages_content_incremental_to_bytes(
      {{0, to_bytes(page_text("New"))}}, {});
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(newest_section(pages).count(5), 0u);
  EXPECT_TRUE(header_at(pages, newest_section(pages).at(6), 6));
  const Bytes objects =
      doc->save_incremental_update({}, {{6, "6 0 obj\n(added)\nendobj\n"}});
  ASSERT_FALSE(objects.empty());
  for (const Bytes* out : {&pages, &objects}) {
    const Verdict v = qpdf_verdict(b.bytes(), *out);
    EXPECT_TRUE(v.new_problems.empty()) << v.new_problems.front();
    EXPECT_EQ(v.pages, 1);
  }
  auto reopened = KorPdfDocument::open_from_memory(pages);
  EXPECT_EQ(to_string(reopened->get_page_content(0)), page_text("New") + "\n");
  EXPECT_FALSE(doc->xref_damaged);
  EXPECT_FALSE(reopened->xref_damaged);
}

// A file whose table opening had to mend: every object the mending found is listed by the
// update at the place of its header, so that a reader that trusts the update loses nothing
// (the image among them). An object that a sound table leaves out is found by its header too,
// so new objects are numbered above it.
TEST_F(IncrementalReaders, RepairedFileListsEveryObjectAtItsHeader) {
  KORVANE_REQUIRE_INPUT(korvane_test::qpdf_available(), "qpdf");
  enum Damage { kWrongOffset, kUnlisted, kUnreadableEntry };
  for (const Damage damage : {kWrongOffset, kUnlisted, kUnreadableEntry}) {
    SCOPED_TRACE(damage);
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                    "/XObject << /Im1 7 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 "
                    "/BaseFont /Helvetica >> >> >> /Contents 4 0 R >>");
    b.add_stream(4, "", to_bytes("q 100 0 0 100 72 500 cm /Im1 Do Q " + page_text("Old")));
    const std::string image_dict = "/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                   "/ColorSpace /DeviceGray /BitsPerComponent 8";
    const Bytes pixels = {0, 255, 255, 0};
    uint64_t image_at = b.size();
    if (damage == kUnlisted) {
      b.add_raw("7 0 obj\n<< " + image_dict + " /Length 4 >>\nstream\n" + to_string(pixels) +
                "\nendstream\nendobj\n");
    } else {
      b.add_stream(7, image_dict, pixels);
    }
    if (damage == kWrongOffset) b.override_offset(7, b.offsets().at(4));
    b.set_root(1);
    b.write_xref_table();
    Bytes input = b.bytes();
    if (damage == kUnreadableEntry) {
      char line[32];
      std::snprintf(line, sizeof line, "%010llu 00000 n\r\n", static_cast<unsigned long long>(image_at));
      std::string text = to_string(input);
      const size_t at = text.rfind(line);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, 20, "x000000000 00000 ?\r\n");
      input = to_bytes(text);
    }

    auto doc = KorPdfDocument::open_from_memory(input);
    ASSERT_EQ(doc->count_pages(), 1u);
    ASSERT_TRUE(doc->read_obj(7).has_stream);
    const Bytes pages = doc->save_multiple_pages_content_incremental_to_bytes(
        {{0, to_bytes("q 100 0 0 100 72 500 cm /Im1 Do Q " + page_text("New"))}}, {});
    const int next = doc->get_max_obj_id() + 1;
    EXPECT_GE(next, 8);
    const Bytes objects = doc->save_incremental_update(
        {}, {{next, std::to_string(next) + " 0 obj\n(added)\nendobj\n"}});
    for (const Bytes* out : {&pages, &objects}) {
      ASSERT_FALSE(out->empty());
      const Verdict v = qpdf_verdict(input, *out);
      EXPECT_TRUE(v.new_problems.empty()) << v.new_problems.front();
      EXPECT_EQ(v.pages, 1);
      if (damage == kUnlisted) continue;  // a sound table: the update lists what it writes
      const std::map<int, uint64_t> listed = newest_section(*out);
      for (int num : {1, 2, 3, 4, 7}) {
        ASSERT_EQ(listed.count(num), 1u) << num;
        EXPECT_TRUE(header_at(*out, listed.at(num), num)) << num;
      }
      EXPECT_EQ(listed.at(7), image_at);
    }
  }
}

// The newest revision's cross-reference stream lacks its final Flate block, as other readers
// accept: it is read for what it holds, so the page is the newest one (with its annotations),
// and an update keeps it so.
TEST_F(IncrementalReaders, NewestRevisionIsReadWhenItsStreamLacksItsFinalBlock) {
  KORVANE_REQUIRE_INPUT(korvane_test::qpdf_available(), "qpdf");
  for (const bool png_up : {false, true}) {
    SCOPED_TRACE(png_up);
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const std::string page = std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ") +
                             kFont + " /Contents 4 0 R";
    b.add_object(3, page + " >>");
    b.add_stream(4, "", to_bytes(page_text("Old")));
    b.set_root(1);
    b.write_xref_stream(5, {.flate = true});
    b.add_object(3, page + " /Annots [6 0 R 7 0 R] >>");
    b.add_object(6, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (one) >>");
    b.add_object(7, "<< /Type /Annot /Subtype /Text /Rect [40 10 60 30] /Contents (two) >>");
    korvane_test::XrefStreamOptions opts;
    opts.flate = true;
    opts.png_up = png_up;
    opts.unfinished = true;
    b.write_xref_stream(8, opts);

    auto doc = KorPdfDocument::open_from_memory(b.bytes());
    ASSERT_EQ(doc->count_pages(), 1u);
    EXPECT_NE(doc->read_obj(3).dict.find("/Annots [6 0 R 7 0 R]"), std::string::npos);
    EXPECT_FALSE(doc->xref_damaged);
    const Bytes out = doc->save_multiple_pages_content_incremental_to_bytes(
        {{0, to_bytes(page_text("New"))}}, {});
    ASSERT_FALSE(out.empty());
    auto reopened = KorPdfDocument::open_from_memory(out);
    EXPECT_NE(reopened->read_obj(3).dict.find("/Annots [6 0 R 7 0 R]"), std::string::npos);
    EXPECT_EQ(to_string(reopened->get_page_content(0)), page_text("New") + "\n");
    const Verdict v = qpdf_verdict(b.bytes(), out);
    EXPECT_TRUE(v.new_problems.empty()) << v.new_problems.front();
    EXPECT_EQ(v.pages, 1);
  }
}

// A direct /Info dictionary in the old trailer is carried over once: the new trailer has one
// /Root and one /Info.
TEST_F(IncrementalReaders, DirectInfoIsCarriedOverOnce) {
  KORVANE_REQUIRE_INPUT(korvane_test::qpdf_available(), "qpdf");
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ") + kFont +
                      " /Contents 4 0 R >>");
  b.add_stream(4, "", to_bytes(page_text("Old")));
  b.set_root(1);
  b.write_xref_table("/Info << /Title (Direct) /Producer (p) >> /ID [<01> <02>]");
  auto doc = KorPdfDocument::open_from_memory(b.bytes());
  const Bytes out = doc->save_multiple_pages_content_incremental_to_bytes(
      {{0, to_bytes(page_text("New"))}}, {});
  const Bytes objects = doc->save_incremental_update({}, {{5, "5 0 obj\n(added)\nendobj\n"}});
  for (const Bytes* o : {&out, &objects}) {
    ASSERT_FALSE(o->empty());
    const std::string text = to_string(*o);
    const std::string trailer = text.substr(text.rfind("trailer"));
    auto count = [&](const std::string& key) {
      size_t n = 0;
      for (size_t at = trailer.find(key); at != std::string::npos; at = trailer.find(key, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("/Root"), 1u) << trailer;
    EXPECT_EQ(count("/Info"), 1u) << trailer;
    EXPECT_NE(trailer.find("/Info << /Title (Direct) /Producer (p) >>"), std::string::npos) << trailer;
    const Verdict v = qpdf_verdict(b.bytes(), *o);
    EXPECT_TRUE(v.new_problems.empty()) << v.new_problems.front();
    EXPECT_EQ(v.pages, 1);
  }
}

// A chain whose oldest section points back at the newest (/Prev forming a loop) still yields
// every page, to this library and to qpdf, after an update: the update lists every object, so
// a reader that stops at the loop loses none.
TEST_F(IncrementalReaders, LoopingChainKeepsEveryPage) {
  KORVANE_REQUIRE_INPUT(korvane_test::qpdf_available(), "qpdf");
  constexpr int kPages = 30;
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  b.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  for (int i = 0; i < kPages; ++i) {
    b.add_object(10 + 2 * i, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ") +
                                 kFont + " /Contents " + std::to_string(11 + 2 * i) + " 0 R >>");
    b.add_stream(11 + 2 * i, "", to_bytes(page_text("Page " + std::to_string(i))));
  }
  b.set_root(1);
  // The first revision's /Prev is patched to name the second revision's section.
  b.write_xref_table("/Prev 0000000000");
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R /Lang (en) >>");
  b.write_xref_table();
  std::string text = to_string(b.bytes());
  const std::string second = std::to_string(b.last_xref_offset());
  const size_t placeholder = text.find("/Prev 0000000000");
  ASSERT_NE(placeholder, std::string::npos);
  text.replace(placeholder + 6 + 10 - second.size(), second.size(), second);
  const Bytes input = to_bytes(text);

  auto doc = KorPdfDocument::open_from_memory(input);
  ASSERT_EQ(doc->count_pages(), static_cast<size_t>(kPages));
  EXPECT_TRUE(doc->xref_damaged);
  const Bytes pages = doc->save_multiple_pages_content_incremental_to_bytes(
      {{0, to_bytes(page_text("New"))}}, {});
  const int next = doc->get_max_obj_id() + 1;
  const Bytes objects = doc->save_incremental_update(
      {}, {{next, std::to_string(next) + " 0 obj\n(added)\nendobj\n"}});
  for (const Bytes* out : {&pages, &objects}) {
    ASSERT_FALSE(out->empty());
    EXPECT_EQ(KorPdfDocument::open_from_memory(*out)->count_pages(), static_cast<size_t>(kPages));
    const std::map<int, uint64_t> listed = newest_section(*out);
    for (int num = 1; num < 10 + 2 * kPages; num = num == 2 ? 10 : num + 1) {
      ASSERT_EQ(listed.count(num), 1u) << num;
      EXPECT_TRUE(header_at(*out, listed.at(num), num)) << num;
    }
    const Verdict v = qpdf_verdict(input, *out);
    EXPECT_TRUE(v.new_problems.empty()) << v.new_problems.front();
    EXPECT_EQ(v.pages, kPages);
  }
}

}  // namespace
