// Prints, for each PDF file given, one line with its page count, character count and a hash of
// every field of every extracted page (boxes, lines, characters bit for bit, font names). Run
// it before and after a change that must not alter extraction: the lines must be equal.
//
//   kor_extract_digest file.pdf ...
//
// A page that fails adds its error message to the hash. A file that cannot be opened prints
// "open failed" and makes the exit status 1.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "extract/extract_page.h"
#include "pdf/document.h"

namespace {

// 64-bit FNV-1a over raw bytes: floats are hashed by their bits, so -0 and NaN payloads count.
class Digest {
 public:
  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      hash_ ^= p[i];
      hash_ *= 1099511628211ull;
    }
  }
  template <class T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
  void text(const std::string& s) {
    value(s.size());
    bytes(s.data(), s.size());
  }
  uint64_t hash() const { return hash_; }

 private:
  uint64_t hash_ = 1469598103934665603ull;
};

void add_page(Digest& d, const KorExtract::KorPage& page, size_t& chars) {
  d.value(page.page_box);
  d.value(page.blocks.size());
  for (const auto& block : page.blocks) {
    d.value(block.type);
    d.value(block.bbox);
    d.value(block.lines.size());
    for (const auto& line : block.lines) {
      d.value(line.bbox);
      d.value(line.dir);
      d.value(line.wmode);
      d.value(line.join_next);
      d.value(line.chars.size());
      for (const auto& ch : line.chars) {
        ++chars;
        d.value(ch.unicode);
        d.value(ch.bidi);
        d.value(ch.origin);
        d.value(ch.quad);
        d.value(ch.size);
        d.value(ch.color);
        d.value(ch.is_bold);
        d.value(ch.is_italic);
        d.value(ch.is_serif);
        d.value(ch.is_monospace);
        d.text(ch.font);
        d.value(ch.ascender);
        d.value(ch.descender);
        d.value(ch.synthetic);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kor_extract_digest file.pdf ...\n");
    return 1;
  }
  int status = 0;
  for (int a = 1; a < argc; ++a) {
    std::shared_ptr<KorExtract::KorPdfDocument> doc = KorExtract::KorPdfDocument::open(argv[a]);
    if (!doc) {
      std::printf("%s open failed\n", argv[a]);
      status = 1;
      continue;
    }
    Digest digest;
    size_t chars = 0;
    const int pages = static_cast<int>(doc->count_pages());
    for (int i = 0; i < pages; ++i) {
      try {
        add_page(digest, extract_page(doc, i).page, chars);
      } catch (const std::exception& e) {
        digest.bytes(e.what(), std::strlen(e.what()));
      }
    }
    std::printf("%s %d pages %zu chars %016llx\n", argv[a], pages, chars,
                static_cast<unsigned long long>(digest.hash()));
  }
  return status;
}
