// The object behind the Python class Document: one opened PDF file. Never changed after
// construction, so methods may run on several Python threads at once; the document guards
// its own caches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "extract/extracted_page.h"
#include "module/piece_store.h"
#include "module/utf8_pieces.h"
#include "pdf/document.h"

class PyKorDocument {
 public:
  // Both throw std::runtime_error when the file cannot be opened at all.
  static std::unique_ptr<PyKorDocument> from_bytes(const char* bytes, size_t size);
  static std::unique_ptr<PyKorDocument> from_path(const std::string& path);

  int page_count() const;
  bool is_encrypted() const;
  void clear_page_cache();

  // The methods below touch no Python object: the binding decides where the interpreter lock
  // is released. Each throws "page_index out of range" for an index outside the document.

  // [0, 0, width, height] of the page as displayed.
  std::array<float, 4> page_rect(int page_index) const;
  ExtractedPage extract(int page_index) const;
  // The extractor's own page text: its line and block joining, no ordering.
  std::string extract_text(int page_index) const;
  // Font resource name and base font name of every font on the page that has one.
  std::vector<std::pair<std::string, std::string>> page_font_basenames(int page_index) const;

  // Every page on worker threads, in page order: the plain texts (joined by form feeds) and
  // the pages' JSON (one array), each measured on its worker for the conversion to str. The
  // first error of any page is thrown once every worker has been joined. The JSON pieces are
  // held by store, which must outlive them.
  std::vector<KorExtract::Utf8Piece> all_text() const;
  std::vector<KorExtract::Utf8Piece> all_dicts_json(bool include_chars, bool sort,
                                                    KorExtract::PieceStore& store) const;

  std::string path;  // "<memory>" for a document opened from bytes
  // Holds the bytes read at open, which every method reads (the page services too): a file
  // changed or removed afterwards changes nothing.
  std::shared_ptr<KorExtract::KorPdfDocument> doc;
};
