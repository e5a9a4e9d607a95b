// Incremental updates of damaged and unusual files, read back by this library and by qpdf: an
// update must not hide objects, pages or revisions from a reader that reads the file's
// cross-reference data as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/incremental_writer.h"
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
// that trusts the section would read them (a classic section, as the writers write it).
std::map<int, uint64_t> newest_section(const Bytes& file) {
  const std::string text = to_string(file);
  std::map<int, uint64_t> entries;
  const size_t kw = text.rfind("startxref");
  if (kw == std::string::npos) return entries;
  const size_t at = std::stoull(text.substr(kw + 9));
  if (text.compare(at, 5, "xref\n") != 0) return entries;
  size_t pos = at + 5;
  while (pos < text.size() && text.compare(pos, 7, "trailer") != 0) {
    int first = 0, count = 0;
    if (std::sscanf(text.c_str() + pos, "%d %d", &first, &count) != 2) break;
    pos = text.find('\n', pos) + 1;
    for (int i = 0; i < count; ++i, pos += 20) entries[first + i] = std::stoull(text.substr(pos, 10));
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
  EXPECT_EQ(to_string(KorPdfDocument::open_from_memory(pages)->get_page_content(0)),
            page_text("New") + "\n");
}

}  // namespace
