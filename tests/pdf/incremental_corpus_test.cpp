// Incremental updates of the real files: new contents on the first, a middle and the last page
// plus an added object, then a second update on top of the first. Each output must keep the
// input as its exact prefix, open with our reader, and pass `qpdf --check` when qpdf is there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "pdf/document.h"
#include "pdf/incremental_writer.h"
#include "support/corpus.h"

namespace {

namespace fs = std::filesystem;
using KorExtract::KorPdfDocument;
using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

bool qpdf_available() {
  static const bool available = std::system("qpdf --version >/dev/null 2>&1") == 0;
  return available;
}

// qpdf's exit status: 0 clean, 3 warnings only, 2 errors.
int qpdf_check(const std::string& path) {
  std::string cmd = "qpdf --check '" + path + "' >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool is_prefix(const Bytes& prefix, const Bytes& whole) {
  return whole.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

std::string marker_content(const std::string& tag) {
  return "% korvane " + tag + "\nq 0.5 g 10 10 50 50 re f Q\n";
}

class IncrementalCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "korvane-incr-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    if (!qpdf_available()) std::fprintf(stderr, "qpdf not found: skipping the qpdf --check step\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Saves new contents for some pages of path, checks the result, then updates it again.
  // check_first: run qpdf on the input and the first update too (the bench files are large and
  // qpdf takes seconds on each; their final output holds both updates).
  void update_file(const std::string& path, size_t max_pages_touched, bool check_first);

  std::string dir_;
  int updated_ = 0;
  int refused_encrypted_ = 0;
  int unchained_ = 0;
};

void IncrementalCorpus::update_file(const std::string& path, size_t max_pages_touched,
                                    bool check_first) {
  SCOPED_TRACE(path);
  const std::string name = fs::path(path).filename().string();
  auto doc = KorPdfDocument::open(path);
  ASSERT_TRUE(doc);
  const Bytes original(doc->data, doc->data + doc->size);
  const size_t pages = doc->count_pages();

  KorExtract::PageContentMap contents;
  if (pages > 0) {
    std::set<size_t> chosen = {0, pages / 2, pages - 1};
    for (size_t index : chosen) {
      if (contents.size() >= max_pages_touched) break;
      contents[static_cast<int>(index)] = bytes_of(marker_content("page " + std::to_string(index)));
    }
  }

  if (doc->encrypted) {
    EXPECT_TRUE(doc->save_multiple_pages_content_incremental_to_bytes(contents, {}).empty());
    EXPECT_TRUE(
        doc->save_incremental_update({}, {{doc->get_max_obj_id() + 1, "1 0 obj 1 endobj"}}).empty());
    EXPECT_EQ(doc->last_save_error(), KorExtract::kEncryptedSaveError);
    ++refused_encrypted_;
    return;
  }

  const bool can_chain =
      KorExtract::find_previous_xref_offset(doc->data, doc->size).has_value() && doc->root_id > 0;
  const std::string out_path = (fs::path(dir_) / name).string();
  const bool pages_saved = doc->save_multiple_pages_content_incremental(contents, out_path, {});
  if (!can_chain || doc->page_ids.empty()) {
    // Without a cross-reference section to chain to, a catalog, or a page tree there is nothing
    // an update could point at.
    EXPECT_FALSE(pages_saved);
    EXPECT_FALSE(fs::exists(out_path));
    ++unchained_;
    return;
  }
  ASSERT_TRUE(pages_saved);
  const Bytes first = korvane_test::read_file_bytes(out_path);
  EXPECT_EQ(first, doc->save_multiple_pages_content_incremental_to_bytes(contents, {}));
  ASSERT_TRUE(is_prefix(original, first));

  auto reopened = KorPdfDocument::open_from_memory(first);
  EXPECT_EQ(reopened->count_pages(), pages);
  for (const auto& [index, content] : contents) {
    Bytes got = reopened->get_page_content(index);
    Bytes want = content;
    want.push_back('\n');
    EXPECT_EQ(got, want) << "page " << index;
  }
  const int baseline = qpdf_available() && check_first ? qpdf_check(path) : 0;
  if (qpdf_available() && check_first && baseline != 2) {
    int rc = qpdf_check(out_path);
    EXPECT_TRUE(rc == 0 || rc == 3) << "qpdf --check " << out_path << " exit " << rc;
  }

  // Second update on top of the first: a new object and a replaced catalog, through the
  // object writer.
  const int added_num = reopened->get_max_obj_id() + 1;
  KorExtract::KorPdfObject catalog = reopened->read_obj(reopened->root_id);
  ASSERT_FALSE(catalog.dict.empty());
  std::string catalog_text = std::to_string(catalog.num) + " " + std::to_string(catalog.gen) +
                             " obj\n" + catalog.dict + "\nendobj\n";
  std::string added_text =
      std::to_string(added_num) + " 0 obj\n<< /Producer (korvane second update) >>\nendobj\n";
  Bytes second = reopened->save_incremental_update({{catalog.num, catalog_text}},
                                                   {{added_num, added_text}});
  ASSERT_FALSE(second.empty());
  ASSERT_TRUE(is_prefix(first, second));
  auto final_doc = KorPdfDocument::open_from_memory(second);
  EXPECT_EQ(final_doc->count_pages(), pages);
  EXPECT_NE(final_doc->read_obj(added_num).body.find("korvane second update"), std::string::npos);
  const int first_page = contents.begin()->first;
  Bytes want = contents.begin()->second;
  want.push_back('\n');
  EXPECT_EQ(final_doc->get_page_content(first_page), want);
  if (qpdf_available() && baseline != 2) {
    const std::string second_path = out_path + ".second.pdf";
    FILE* f = std::fopen(second_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(second.data(), 1, second.size(), f);
    std::fclose(f);
    int rc = qpdf_check(second_path);
    EXPECT_TRUE(rc == 0 || rc == 3) << "qpdf --check " << second_path << " exit " << rc;
    fs::remove(second_path);
  }
  fs::remove(out_path);
  ++updated_;
}

TEST_F(IncrementalCorpus, RealFiles) {
  auto files = korvane_test::corpus_files("real");
  if (files.empty()) GTEST_SKIP() << "corpus not found";
  for (const auto& path : files) update_file(path, 3, true);
  std::fprintf(stderr, "real files: %d updated, %d encrypted refused, %d without chain\n",
               updated_, refused_encrypted_, unchained_);
  EXPECT_GT(updated_, 0);
}

TEST_F(IncrementalCorpus, BenchFiles) {
  auto files = korvane_test::corpus_files("bench");
  if (files.empty()) GTEST_SKIP() << "bench corpus not found";
  for (const auto& path : files) update_file(path, 3, false);
  EXPECT_EQ(updated_, static_cast<int>(files.size()));
}

}  // namespace
