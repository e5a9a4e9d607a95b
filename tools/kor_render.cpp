// Developer tool: draws the pages of a PDF the way Document.render_page does and prints, for
// each, its size or why it was not drawn (a bound of one render reached, for instance).
//   kor_render [--scale S] [--pages N] FILE
// Exit status 0 when the file opened, 1 when it could not (or on bad usage).
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "pdf/document.h"
#include "pdfium/page_preview.h"

namespace {

const char kUsage[] = "usage: kor_render [--scale S] [--pages N] FILE\n";

template <typename Number>
bool parse(const char* text, Number& value) {
  const char* end = text + std::strlen(text);
  const auto read = std::from_chars(text, end, value);
  return read.ec == std::errc() && read.ptr == end;
}

}  // namespace

int main(int argc, char** argv) {
  float scale = 1;
  int max_pages = 1 << 30;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scale" && i + 1 < argc && parse(argv[i + 1], scale)) {
      ++i;
    } else if (arg == "--pages" && i + 1 < argc && parse(argv[i + 1], max_pages)) {
      ++i;
    } else if (path == nullptr && arg.rfind("--", 0) != 0) {
      path = argv[i];
    } else {
      std::fputs(kUsage, stderr);
      return 1;
    }
  }
  if (path == nullptr) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const auto doc = KorExtract::KorPdfDocument::open(path);
  if (!doc) {
    std::fprintf(stderr, "kor_render: cannot open %s\n", path);
    return 1;
  }
  const int pages = static_cast<int>(std::min<size_t>(doc->count_pages(), max_pages));
  for (int i = 0; i < pages; ++i) {
    korvane::PreviewImage image;
    std::string error;
    if (korvane::RenderPdfPagePreview(path, {}, i, scale, nullptr, image, &error)) {
      std::printf("page %d: %d x %d\n", i, image.width, image.height);
    } else {
      std::printf("page %d: %s\n", i, error.c_str());
    }
  }
  return 0;
}
