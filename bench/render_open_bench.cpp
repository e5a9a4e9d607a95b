// What the page-services layer pays to open a file: it reads the whole file and parses it
// (FPDF_LoadDocument); the parse is what the first render_page of a Document pays before it
// draws. Each file's first open in this process,
// then the median of further opens after a teardown, which forgets the document kept for
// reopening. Fresh memory costs a page fault per page, so only the first file named opens in
// a fresh process: name one file per run to compare first opens.
//   build/render_open_bench [FILE.pdf ...]     (default: the bench corpus)
#include <algorithm>
#include <cstdio>
#include <vector>

#include "extraction_run.h"
#include "pdfium/fpdf.h"

namespace {

// Milliseconds to open path and count its pages; negative when it does not open.
double open_ms(const std::string& path) {
  const bench::Clock::time_point start = bench::Clock::now();
  FPDF_DOCUMENT doc = FPDF_LoadDocument(path.c_str(), nullptr);
  if (doc == nullptr) return -1;
  const int pages = FPDF_GetPageCount(doc);
  const double ms = bench::seconds_since(start) * 1000;
  FPDF_CloseDocument(doc);
  return pages > 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kRounds = 5;
  for (const std::string& path : bench::bench_files(argc, argv)) {
    FPDF_DestroyLibrary();
    FPDF_InitLibrary();
    const double first = open_ms(path);
    std::vector<double> again;
    for (int i = 0; i < kRounds; ++i) {
      FPDF_DestroyLibrary();
      FPDF_InitLibrary();
      again.push_back(open_ms(path));
    }
    std::sort(again.begin(), again.end());
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::printf("%-18s first open %7.1f ms   after a teardown (median of %d) %7.1f ms\n",
                name.c_str(), first, kRounds, again[kRounds / 2]);
  }
  FPDF_DestroyLibrary();
  return 0;
}
