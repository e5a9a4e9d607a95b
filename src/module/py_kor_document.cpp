#include "module/py_kor_document.h"

#include <stdexcept>

std::unique_ptr<PyKorDocument> PyKorDocument::from_bytes(const char* bytes, size_t size) {
  auto self = std::make_unique<PyKorDocument>();
  self->path = "<memory>";
  self->data.assign(bytes, bytes + size);
  self->doc = KorExtract::KorPdfDocument::open_from_memory(self->data);
  if (!self->doc) throw std::runtime_error("Cannot open PDF from bytes or xref not found");
  return self;
}

std::unique_ptr<PyKorDocument> PyKorDocument::from_path(const std::string& path) {
  auto self = std::make_unique<PyKorDocument>();
  self->path = path;
  // The system would open the path cut at the first NUL, a file the caller did not name.
  if (path.find('\0') == std::string::npos) self->doc = KorExtract::KorPdfDocument::open(path);
  if (!self->doc) throw std::runtime_error("Cannot open PDF file or xref not found");
  return self;
}

int PyKorDocument::page_count() const { return static_cast<int>(doc->count_pages()); }

bool PyKorDocument::is_encrypted() const { return doc->encrypted; }

void PyKorDocument::clear_page_cache() {
  if (doc) doc->clear_page_cache();
}
