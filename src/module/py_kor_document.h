// The object behind the Python class Document: one opened PDF file. Never changed after
// construction, so methods may run on several Python threads at once; the document guards
// its own caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document.h"

class PyKorDocument {
 public:
  // Both throw std::runtime_error when the file cannot be opened at all.
  static std::unique_ptr<PyKorDocument> from_bytes(const char* bytes, size_t size);
  static std::unique_ptr<PyKorDocument> from_path(const std::string& path);

  int page_count() const;
  bool is_encrypted() const;
  void clear_page_cache();

  std::string path;  // "<memory>" for a document opened from bytes
  std::shared_ptr<KorExtract::KorPdfDocument> doc;
  std::vector<uint8_t> data;  // the bytes given to from_bytes; empty for a path
};
