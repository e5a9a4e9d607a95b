#include "fonts/inline_fonts.h"

#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

std::map<std::string, int> font_resource_refs(KorPdfDocument& doc, const std::string& fonts) {
  std::map<std::string, int> refs;
  for_each_dict_entry(fonts, [&](const PdfDictEntry& entry) {
    const PdfValue& value = entry.value;
    if (value.kind == PdfValueKind::kReference && value.ref_num > 0) {
      refs[decode_pdf_name(entry.raw_key(fonts))] = value.ref_num;
    } else if (value.kind == PdfValueKind::kDict && value.closed) {
      refs[decode_pdf_name(entry.raw_key(fonts))] =
          doc.inline_object_id(std::string(value.text_in(fonts)));
    }
    return true;
  });
  return refs;
}

}  // namespace KorExtract
