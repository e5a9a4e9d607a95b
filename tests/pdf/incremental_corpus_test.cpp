// Incremental updates of the real files, each saved three ways: one replaced object (the
// object writer), new contents for some pages (the page-content writer), and the object
// update made on top of the page update. Every output must keep the bytes before it as its
// exact prefix, reopen with the same page count and the new content, and make `qpdf --check`
// report nothing that it did not report for the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/incremental_writer.h"
#include "pdf/startxref.h"
#include "support/corpus.h"
#include "support/qpdf_check.h"
#include "support/requirements.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using KorExtract::KorPdfDocument;
using Bytes = std::vector<uint8_t>;
using korvane_test::QpdfReport;
using korvane_test::qpdf_check;
using korvane_test::write_bytes;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

bool is_prefix(const Bytes& prefix, const Bytes& whole) {
  return whole.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

std::string marker_content(const std::string& tag) {
  return "% korvane " + tag + "\nq 0.5 g 10 10 50 50 re f Q\n";
}

class IncrementalCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    have_qpdf_ = korvane_test::qpdf_available();
    if (!have_qpdf_ && korvane_test::running_under_ci()) {
      ADD_FAILURE() << "qpdf missing (CI=true)";
    } else if (!have_qpdf_) {
      std::fprintf(stderr, "qpdf not found: the qpdf --check steps are left out\n");
    }
  }

  void update_file(const std::string& path, bool check_with_qpdf);

  // Checks one output against what it was built on and, with qpdf, against the input's report.
  void check_output(const std::string& what, const Bytes& base, const Bytes& out,
                    size_t pages, const QpdfReport& input_report, bool check_with_qpdf);

  korvane_test::ScratchDir dir_{"incr"};
  bool have_qpdf_ = false;
  int files_ = 0;
  int saved_ = 0;      // outputs written
  int reopened_ = 0;   // outputs that reopened with the same page count and new content
  int qpdf_clean_ = 0; // outputs on which qpdf reported nothing at all
  int qpdf_same_ = 0;  // outputs on which qpdf reported only what it reported for the input
  int refused_encrypted_ = 0;
  int unsaveable_ = 0;  // no section to chain to, no catalog or no page tree
};

void IncrementalCorpus::check_output(const std::string& what, const Bytes& base,
                                     const Bytes& out, size_t pages,
                                     const QpdfReport& input_report, bool check_with_qpdf) {
  SCOPED_TRACE(what);
  ++saved_;
  EXPECT_TRUE(is_prefix(base, out));
  EXPECT_EQ(KorPdfDocument::open_from_memory(out)->count_pages(), pages);
  if (!have_qpdf_ || !check_with_qpdf) return;
  const std::string path = dir_.file("out.pdf");
  ASSERT_TRUE(write_bytes(path, out));
  const QpdfReport report = qpdf_check(path);
  fs::remove(path);
  std::vector<std::string> added;
  std::set_difference(report.problems.begin(), report.problems.end(),
                      input_report.problems.begin(), input_report.problems.end(),
                      std::back_inserter(added));
  EXPECT_TRUE(added.empty()) << "qpdf reports what it did not for the input, first: "
                             << (added.empty() ? "" : added.front());
  EXPECT_TRUE(report.status == 0 || report.status == 3 || input_report.status == 2)
      << "qpdf exit " << report.status;
  if (added.empty()) {
    ++qpdf_same_;
    if (report.problems.empty()) ++qpdf_clean_;
  }
}

void IncrementalCorpus::update_file(const std::string& path, bool check_with_qpdf) {
  SCOPED_TRACE(path);
  ++files_;
  auto doc = KorPdfDocument::open(path);
  ASSERT_TRUE(doc);
  const Bytes original(doc->data, doc->data + doc->size);
  const size_t pages = doc->count_pages();

  KorExtract::PageContentMap contents;
  if (pages > 0) {
    for (size_t index : std::set<size_t>{0, pages / 2, pages - 1}) {
      contents[static_cast<int>(index)] = bytes_of(marker_content("page " + std::to_string(index)));
    }
  }
  // The catalog, rewritten with one more entry.
  auto object_update = [](KorPdfDocument& d, const std::string& tag, KorExtract::ObjectTextMap& map) {
    const KorExtract::KorPdfObject catalog = d.read_obj(d.root_id);
    const size_t close = catalog.dict.rfind(">>");
    if (d.root_id < 1 || close == std::string::npos) return;
    std::string dict = catalog.dict;
    dict.insert(close, " /KorvaneMark (" + tag + ") ");
    map[d.root_id] = std::to_string(d.root_id) + " " + std::to_string(catalog.gen) + " obj\n" +
                     dict + "\nendobj\n";
  };
  auto has_mark = [](KorPdfDocument& d, const std::string& tag) {
    return d.read_obj(d.root_id).dict.find("/KorvaneMark (" + tag + ")") != std::string::npos;
  };

  KorExtract::ObjectTextMap replaced;
  object_update(*doc, "object", replaced);
  const Bytes object_out = doc->save_incremental_update(replaced, {});
  const std::string out_path = dir_.file("pages.pdf");
  const bool pages_saved = doc->save_multiple_pages_content_incremental(contents, out_path, {});

  if (doc->encrypted) {
    EXPECT_TRUE(object_out.empty());
    EXPECT_FALSE(pages_saved);
    EXPECT_EQ(doc->last_save_error(), KorExtract::kEncryptedSaveError);
    ++refused_encrypted_;
    return;
  }
  // Without a section to chain to, an index opening mended is listed whole.
  const bool can_chain =
      (KorExtract::find_startxref(doc->data, doc->size).offset.has_value() ||
       doc->xref_damaged) &&
      doc->root_id > 0;
  if (!can_chain || doc->page_ids.empty()) {
    // Nothing an update could point at.
    EXPECT_FALSE(pages_saved);
    EXPECT_FALSE(fs::exists(out_path));
    ++unsaveable_;
    return;
  }
  EXPECT_EQ(doc->last_save_error(), "");
  const QpdfReport input_report = have_qpdf_ && check_with_qpdf ? qpdf_check(path) : QpdfReport{};

  // The object alone.
  ASSERT_FALSE(object_out.empty());
  check_output("object", original, object_out, pages, input_report, check_with_qpdf);
  auto object_doc = KorPdfDocument::open_from_memory(object_out);
  if (has_mark(*object_doc, "object")) {
    ++reopened_;
  } else {
    ADD_FAILURE() << "object update not read back";
  }

  // The pages alone.
  ASSERT_TRUE(pages_saved);
  const Bytes pages_out = korvane_test::read_file_bytes(out_path);
  fs::remove(out_path);
  EXPECT_EQ(pages_out, doc->save_multiple_pages_content_incremental_to_bytes(contents, {}));
  check_output("pages", original, pages_out, pages, input_report, check_with_qpdf);
  auto pages_doc = KorPdfDocument::open_from_memory(pages_out);
  bool contents_read = true;
  for (const auto& [index, content] : contents) {
    Bytes want = content;
    want.push_back('\n');
    if (pages_doc->get_page_content(index) != want) contents_read = false;
  }
  if (contents_read) {
    ++reopened_;
  } else {
    ADD_FAILURE() << "page contents not read back";
  }

  // The object on top of the pages.
  KorExtract::ObjectTextMap chained_map;
  object_update(*pages_doc, "chained", chained_map);
  const Bytes chained = pages_doc->save_incremental_update(chained_map, {});
  ASSERT_FALSE(chained.empty()) << pages_doc->last_save_error();
  check_output("chained", pages_out, chained, pages, input_report, check_with_qpdf);
  auto chained_doc = KorPdfDocument::open_from_memory(chained);
  const int first_page = contents.begin()->first;
  Bytes want = contents.begin()->second;
  want.push_back('\n');
  if (has_mark(*chained_doc, "chained") && chained_doc->get_page_content(first_page) == want) {
    ++reopened_;
  } else {
    ADD_FAILURE() << "chained update not read back";
  }
}

TEST_F(IncrementalCorpus, RealFiles) {
  const auto files = korvane_test::corpus_files("real");
  KORVANE_REQUIRE_INPUT(!files.empty(), "corpus real");
  for (const auto& path : files) update_file(path, true);
  std::fprintf(stderr,
               "real files: %d; outputs saved %d, reopened with the new content %d, qpdf clean "
               "%d, qpdf same as input %d; encrypted refused %d, nothing to chain to %d\n",
               files_, saved_, reopened_, qpdf_clean_, qpdf_same_, refused_encrypted_,
               unsaveable_);
  EXPECT_EQ(reopened_, saved_);
  if (have_qpdf_) {
    EXPECT_EQ(qpdf_same_, saved_);
  }
  EXPECT_GT(saved_, 0);
}

// The large files: the same updates, without qpdf (it takes seconds on each).
TEST_F(IncrementalCorpus, BenchFiles) {
  const auto files = korvane_test::corpus_files("bench");
  KORVANE_REQUIRE_INPUT(!files.empty(), "corpus bench");
  for (const auto& path : files) update_file(path, false);
  EXPECT_EQ(reopened_, 3 * static_cast<int>(files.size()));
}

}  // namespace
