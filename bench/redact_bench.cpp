// Rewrites every page of each bench file with one zone over the upper half of the page
// (KorvanE_RedactPage, on one thread) and extracts the same pages with extract_page, in
// alternating rounds in this one process, and prints the ratio of the best round times. Each
// round opens the file anew, so font and resource work is counted on both sides.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "extraction_run.h"
#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "redact/page_redaction.h"

namespace {

using bench::Clock;
using bench::seconds_since;

// Bytes of new content and form streams, so the work cannot be dropped.
size_t run_rewrite(const std::string& path, int& pages) {
  std::shared_ptr<KorExtract::KorPdfDocument> doc = KorExtract::KorPdfDocument::open(path);
  if (!doc) return 0;
  pages = static_cast<int>(doc->count_pages());
  size_t bytes = 0;
  for (int i = 0; i < pages; ++i) {
    const KorExtract::Rect m = doc->get_page_geometry(i).media_box;
    const float width = std::fabs(m.x1 - m.x0), height = std::fabs(m.y1 - m.y0);
    korvane::KorRedactedForms forms;
    try {
      bytes += korvane::KorvanE_RedactPage(*doc, i, {{0, 0, width, height / 2}}, forms, nullptr)
                   .size();
    } catch (const std::runtime_error&) {
      continue;  // a page that cannot be rewritten: the module's call would fail on it
    }
    for (const auto& copy : forms.copies) bytes += copy.content.size();
  }
  return bytes;
}


}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> files = bench::bench_files(argc, argv);
  if (files.empty()) {
    std::printf("no bench corpus\n");
    return 1;
  }
  const int rounds = 3;
  std::vector<std::string> summary;
  for (const std::string& path : files) {
    double best_rewrite = 1e30, best_extract = 1e30;
    int pages = 0;
    size_t bytes = 0, chars = 0;
    for (int r = 0; r < rounds; ++r) {
      Clock::time_point start = Clock::now();
      bytes = run_rewrite(path, pages);
      best_rewrite = std::min(best_rewrite, seconds_since(start));
      start = Clock::now();
      int extracted_pages = 0;
      chars = bench::extract_every_page(path, extracted_pages);
      best_extract = std::min(best_extract, seconds_since(start));
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::printf("%s: %d pages; rewrite %.3f s, %zu bytes; extraction %.3f s, %zu chars\n",
                name.c_str(), pages, best_rewrite, bytes, best_extract, chars);
    char line[256];
    std::snprintf(line, sizeof line, "%s: rewrite time / extraction time: %.3f", name.c_str(),
                  best_rewrite / best_extract);
    summary.push_back(line);
  }
  for (const std::string& line : summary) std::printf("%s\n", line.c_str());
  return 0;
}
