// Prints the extracted text of pages of a PDF file, each page followed by a form feed.
//
//   kor_pagetext file.pdf            every page
//   kor_pagetext file.pdf 0 3-5      pages 0, 3, 4 and 5 (0-based)
//
// A page that fails prints an empty text and a message on standard error; the exit status is
// then 2. A file that cannot be opened gives status 1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract_page.h"
#include "extract/text_extractor.h"
#include "pdf/document.h"

namespace {

// "N" or "A-B" as 0-based page indexes; false for anything else.
bool parse_pages(const std::string& arg, std::vector<int>& out) {
  char* end = nullptr;
  const long first = std::strtol(arg.c_str(), &end, 10);
  if (end == arg.c_str() || first < 0) return false;
  long last = first;
  if (*end == '-') {
    const char* start = end + 1;
    last = std::strtol(start, &end, 10);
    if (end == start || last < first) return false;
  }
  if (*end != '\0' || last > 10000000) return false;
  for (long p = first; p <= last; ++p) out.push_back(static_cast<int>(p));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s file.pdf [page | first-last]...\n", argv[0]);
    return 1;
  }
  std::shared_ptr<KorExtract::KorPdfDocument> doc = KorExtract::KorPdfDocument::open(argv[1]);
  if (!doc) {
    std::fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 1;
  }
  std::vector<int> pages;
  for (int i = 2; i < argc; ++i) {
    if (!parse_pages(argv[i], pages)) {
      std::fprintf(stderr, "bad page argument: %s\n", argv[i]);
      return 1;
    }
  }
  if (argc == 2) {
    for (int p = 0; p < static_cast<int>(doc->count_pages()); ++p) pages.push_back(p);
  }
  int status = 0;
  KorExtract::KorTextExtractor renderer;
  for (const int p : pages) {
    try {
      const ExtractedPage page = extract_page(doc, p);
      const std::string text = renderer.get_text(page.page);
      std::fwrite(text.data(), 1, text.size(), stdout);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "page %d: %s\n", p, e.what());
      status = 2;
    }
    std::fputc('\f', stdout);
  }
  return status;
}
