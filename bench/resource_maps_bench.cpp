// Builds the font resource maps of every page of the large corpus files on worker threads,
// on freshly opened documents each round, twice side by side: with each page's getters
// under the document mutex for their whole run (one builder at a time per document), and as
// the getters take it (only around cache look-ups and stores). Prints the best round times
// and their ratio.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pdf/document.h"
#include "support/corpus.h"

namespace {

using Clock = std::chrono::steady_clock;

void page_maps(KorExtract::KorPdfDocument& doc, int page) {
  doc.get_page_font_code_bytes_map(page);
  doc.get_page_font_matrix_map(page);
}

// Documents are opened before the clock starts; their object and font caches start empty.
double round_seconds(const std::vector<std::vector<uint8_t>>& files, int threads, bool whole_lock) {
  std::vector<std::shared_ptr<KorExtract::KorPdfDocument>> docs;
  for (const auto& bytes : files) docs.push_back(KorExtract::KorPdfDocument::open_from_memory(bytes));
  const auto start = Clock::now();
  for (const auto& doc : docs) {
    const int pages = static_cast<int>(doc->count_pages());
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        for (int page; (page = next.fetch_add(1)) < pages;) {
          if (whole_lock) {
            std::lock_guard<std::recursive_mutex> lock(doc->mutex);
            page_maps(*doc, page);
          } else {
            page_maps(*doc, page);
          }
        }
      });
    }
    for (std::thread& w : workers) w.join();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  std::vector<std::vector<uint8_t>> files;
  for (const auto& path : korvane_test::corpus_files("bench")) {
    files.push_back(korvane_test::read_file_bytes(path));
  }
  if (files.empty()) {
    std::fprintf(stderr, "no bench corpus\n");
    return 1;
  }
  double whole = 1e9, short_locks = 1e9;
  for (int round = 0; round < 10; ++round) {
    whole = std::min(whole, round_seconds(files, threads, true));
    short_locks = std::min(short_locks, round_seconds(files, threads, false));
  }
  std::printf("%d threads: whole-run lock %.1f ms, short locks %.1f ms, ratio %.2f\n", threads,
              whole * 1000, short_locks * 1000, whole / short_locks);
  return 0;
}
