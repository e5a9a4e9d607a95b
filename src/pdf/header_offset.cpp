#include "pdf/header_offset.h"

#include <algorithm>
#include <string_view>

#include "pdf/limits.h"

namespace KorExtract {

size_t find_pdf_header(const uint8_t* data, size_t size) {
  if (data == nullptr) return 0;
  // The header may begin anywhere within the searched bytes, so its last byte may lie past them.
  const size_t searched = std::min(size, limits::kPdfHeaderSearchBytes + 4);
  const std::string_view head(reinterpret_cast<const char*>(data), searched);
  const size_t at = head.find("%PDF-");
  return at == std::string_view::npos || at >= limits::kPdfHeaderSearchBytes ? 0 : at;
}

}  // namespace KorExtract
