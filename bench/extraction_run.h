// What the C++ benches that compare against our own extraction share: the clock, the files,
// and one timed pass of extract_page over every page of a file.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract_page.h"
#include "pdf/document.h"
#include "support/corpus.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The files named on the command line, or the bench corpus.
inline std::vector<std::string> bench_files(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) files = korvane_test::corpus_files("bench");
  return files;
}

// Characters extracted from every page of path, so the work cannot be dropped; pages gets the
// page count.
inline size_t extract_every_page(const std::string& path, int& pages) {
  std::shared_ptr<KorExtract::KorPdfDocument> doc = KorExtract::KorPdfDocument::open(path);
  pages = 0;
  if (!doc) return 0;
  pages = static_cast<int>(doc->count_pages());
  size_t chars = 0;
  for (int i = 0; i < pages; ++i) {
    const ExtractedPage page = extract_page(doc, i);
    for (const auto& block : page.page.blocks) {
      for (const auto& line : block.lines) chars += line.chars.size();
    }
  }
  return chars;
}

}  // namespace bench
