#include "fonts/inline_fonts.h"

#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

std::map<std::string, int> font_resource_refs(KorPdfDocument& doc, const std::string& fonts) {
  std::map<std::string, int> refs;
  for_each_dict_entry(fonts, [&](const PdfDictEntry& entry) {
    const PdfValue& value = entry.value;
    // A name written twice counts by its last entry, also when that names no font.
    std::string name = decode_pdf_name(entry.raw_key(fonts));
    if (value.kind == PdfValueKind::kReference && value.ref_num > 0) {
      refs[std::move(name)] = value.ref_num;
    } else if (value.kind == PdfValueKind::kDict && value.closed) {
      refs[std::move(name)] = doc.inline_object_id(std::string(value.text_in(fonts)));
    } else {
      refs.erase(name);
    }
    return true;
  });
  return refs;
}

}  // namespace KorExtract
