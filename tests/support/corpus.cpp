/*
 * Locates the shared PDF corpus and walks it for tests. corpus_dir picks the first candidate root
 * that holds a real subfolder, and corpus_files lists the sorted .pdf paths of one subfolder under
 * it. for_each_corpus_page opens each listed file of real, then bench, and hands every page to a
 * callback. With no corpus every list is empty rather than an error, so callers get no files and
 * no unopened paths.
 */
#include "support/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pdf/document.h"

namespace korvane_test {

std::string corpus_dir() {
  namespace fs = std::filesystem;
  std::vector<std::string> candidates;
  if (const char* env = std::getenv("KORVANE_CORPUS_DIR")) candidates.emplace_back(env);
  candidates.emplace_back(std::string(KORVANE_SOURCE_DIR) + "/../shared/corpus");
  for (const auto& c : candidates) {
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable candidate from throwing. A candidate
    // counts only if it holds real/, and the environment variable wins because it is pushed first.
    if (fs::is_directory(fs::path(c) / "real", ec)) return fs::weakly_canonical(c).string();
  }
  return {};
}

std::vector<std::string> corpus_files(const std::string& sub) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::string root = corpus_dir();
  if (root.empty()) return out;
  std::error_code ec;
  // A missing subfolder sets ec and gives an empty iteration instead of an exception.
  for (const auto& e : fs::directory_iterator(fs::path(root) / sub, ec)) {
    if (e.path().extension() == ".pdf") out.push_back(e.path().string());
  }
  // The paths are sorted so the visiting order does not depend on the file system's listing order.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> for_each_corpus_page(
    const std::function<void(KorExtract::KorPdfDocument&, int, const std::string&)>& visit,
    size_t* files) {
  std::vector<std::string> unopened;
  for (const char* sub : {"real", "bench"}) {
    for (const std::string& path : corpus_files(sub)) {
      auto doc = KorExtract::KorPdfDocument::open(path);
      if (!doc) {
        unopened.push_back(path);
        continue;
      }
      // Only files that opened are counted.
      if (files != nullptr) ++*files;
      const int pages = static_cast<int>(doc->count_pages());
      for (int page = 0; page < pages; ++page) {
        // page is zero-based, and the label carries the path and page number for failure messages.
        visit(*doc, page, path + " page " + std::to_string(page));
      }
    }
  }
  return unopened;
}

std::vector<unsigned char> read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace korvane_test
