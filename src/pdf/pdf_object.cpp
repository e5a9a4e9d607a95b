/*
 * Empty means no stream, no dictionary text, and a body holding nothing but white space.
 */
#include "pdf/pdf_object.h"

#include "pdf/number_readers.h"

namespace KorExtract {

bool KorPdfObject::empty() const {
  if (has_stream || !dict.empty()) return false;
  for (char c : body) {
    if (!is_text_space(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace KorExtract
