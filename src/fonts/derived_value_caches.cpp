/*
 * Fetches the document's caches from its derived_values slot, making them on first use.
 */
#include "fonts/derived_value_caches.h"

namespace KorExtract {

DerivedValueCaches& derived_value_caches(KorPdfDocument& doc) {
  return doc.derived_values.get_or_make<DerivedValueCaches>();
}

}  // namespace KorExtract
