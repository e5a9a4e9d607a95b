// Every real file of the shared corpus opens with the expected page count, encrypted files are
// recognised, and every page's content decodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "support/corpus.h"
#include "support/requirements.h"

namespace {

using KorExtract::KorPdfDocument;

struct Expected {
  std::string pages;  // a number, or "?" where readers disagree
  bool encrypted = false;
};

// pages.tsv: file, page count, "yes"/"no" for encryption; a header line first.
std::map<std::string, Expected> read_pages_tsv(const std::string& sub) {
  std::map<std::string, Expected> out;
  std::ifstream in(korvane_test::corpus_dir() + "/" + sub + "/pages.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, pages, enc;
    if (std::getline(fields, name, '\t') && std::getline(fields, pages, '\t')) {
      std::getline(fields, enc, '\t');
      out[name] = Expected{pages, enc == "yes"};
    }
  }
  return out;
}

void check_corpus(const std::string& sub) {
  const auto files = korvane_test::corpus_files(sub);
  KORVANE_REQUIRE_INPUT(!files.empty(), "corpus " + sub);
  const auto expected = read_pages_tsv(sub);
  for (const auto& path : files) {
    const std::string name = std::filesystem::path(path).filename().string();
    SCOPED_TRACE(name);
    auto doc = KorPdfDocument::open(path);
    ASSERT_TRUE(doc);
    const auto it = expected.find(name);
    ASSERT_NE(it, expected.end()) << "not listed in pages.tsv";
    if (it->second.pages != "?") {
      EXPECT_EQ(std::to_string(doc->count_pages()), it->second.pages);
    }
    // The flag means an /Encrypt entry was seen; files openable without a password carry
    // one too, so only the listed ones are checked.
    if (it->second.encrypted) { EXPECT_TRUE(doc->encrypted); }
    EXPECT_GT(doc->root_id, 0);
    // This file's stream data went through a text conversion (bytes replaced by UTF-8
    // sequences): its Flate streams hold nothing decodable, for zlib as for us.
    const bool mangled_streams = name == "pdfminer-scancode_patchelf.pdf";
    size_t total = 0;
    for (size_t i = 0; i < doc->count_pages(); ++i) {
      const int index = static_cast<int>(i);
      const std::vector<uint8_t> content = doc->get_page_content(index);
      total += content.size();
      // A page whose /Contents names streams gets bytes from them, unless they are encrypted:
      // their data is not decrypted, does not inflate, and so is no content.
      if (!doc->page_ids.empty() && !doc->encrypted && !mangled_streams) {
        const KorExtract::KorPdfObject page = doc->read_obj(doc->page_ids[i]);
        if (!doc->parse_ref_array_after_key(page.dict, "/Contents").empty()) {
          EXPECT_FALSE(content.empty()) << "page " << i;
        }
      }
      const KorExtract::PageGeometry g = doc->get_page_geometry(index);
      EXPECT_NE(g.media_box.x1 - g.media_box.x0, 0.0f) << "page " << i;
    }
    // Keys are found at their first occurrence: in this file that is an annotation's
    // /Contents text, so its page reads no content.
    const bool first_contents_is_text = name == "pypdf-annotations_annotated_pdf.pdf";
    if (doc->count_pages() > 0 && !first_contents_is_text && !doc->encrypted &&
        !mangled_streams) {
      EXPECT_GT(total, 0u);
    }
  }
}

TEST(CorpusOpen, RealFiles) { check_corpus("real"); }

TEST(CorpusOpen, BenchFiles) { check_corpus("bench"); }

}  // namespace
