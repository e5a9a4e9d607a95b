/*
 * Resolves font-dictionary values that may be written in place or as references. resolve_value
 * follows a reference chain through the document's objects. The *_after_key readers find the entry
 * and hand in-place values to the plain readers. References go through resolve_value before being
 * read as a number or a name. A ResolvedValue's holder keeps the object body alive while its text
 * view and the value's offsets are used, so reads from r.text must finish before r is dropped.
 */
#include "fonts/resolved_values.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "fonts/font_limits.h"
#include "pdf/dict_text.h"
#include "pdf/number_readers.h"

namespace KorExtract {

// Each hop replaces text with the referenced object's body and rereads the value at offset 0. The
// loop stops after kMaxReferenceHops hops, at an object number of 0 or below, at a stream or empty
// body, or once the value is no longer a reference. A chain that still ends in a reference, a loop
// included, becomes a default PdfValue.
ResolvedValue resolve_value(KorPdfDocument& doc, std::string_view text, const PdfValue& value) {
  ResolvedValue r{nullptr, text, value};
  for (int hop = 0; hop < kMaxReferenceHops && r.value.kind == PdfValueKind::kReference; ++hop) {
    if (r.value.ref_num <= 0) break;
    std::shared_ptr<const KorPdfObject> obj = doc.read_shared_obj(r.value.ref_num);
    // A stream holds no plain value; its dictionary is not one either.
    if (obj->has_stream || obj->body.empty()) break;
    r.holder = std::move(obj);
    r.text = r.holder->body;
    r.value = read_pdf_value(r.text, 0);
  }
  if (r.value.kind == PdfValueKind::kReference) r.value = PdfValue{};
  return r;
}

// The number is parsed only up to value.end, so the parse cannot run into the text that follows. A
// word that yields no digits still returns true with 0; only a non-number kind returns false.
bool value_number(std::string_view text, const PdfValue& value, double& out) {
  if (value.kind != PdfValueKind::kNumber) return false;
  const char* const begin = text.data() + value.begin;
  const char* end = nullptr;
  out = kv_strtod_bounded(begin, text.data() + value.end, &end);
  if (end == begin) out = 0;
  return true;
}

double resolved_number_after_key(KorPdfDocument& doc, const std::string& dict,
                                 const std::string& key, double default_value) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, key);
  // A missing key or an inline value goes to the plain reader, so only references pay for
  // resolution.
  if (!entry || entry->value.kind != PdfValueKind::kReference) {
    return find_number_after_key(dict, key, default_value);
  }
  const ResolvedValue r = resolve_value(doc, dict, entry->value);
  double number = default_value;
  // A reference that leads to anything but a number gives default_value.
  return value_number(r.text, r.value, number) ? number : default_value;
}

int resolved_long_after_key(KorPdfDocument& doc, const std::string& dict, const std::string& key) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, key);
  if (!entry || entry->value.kind != PdfValueKind::kReference) return find_long_after_key(dict, key);
  // NAN as the default separates a reference that leads nowhere from a real number, and such a
  // reference maps to -1. For example, 3.9 truncates to 3, -2.5 to -2, and 1e12 clamps to INT_MAX.
  const double v = resolved_number_after_key(doc, dict, key, NAN);
  if (!std::isfinite(v)) return -1;
  return static_cast<int>(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX)));
}

std::string resolved_name_after_key(KorPdfDocument& doc, const std::string& dict,
                                    const std::string& key) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, key);
  if (!entry) return std::string();
  const ResolvedValue r = resolve_value(doc, dict, entry->value);
  if (r.value.kind != PdfValueKind::kName) return std::string();
  // Starting one past value.begin drops the leading slash, so "/Helvetica" gives "Helvetica".
  return std::string(r.text.substr(r.value.begin + 1, r.value.end - r.value.begin - 1));
}

}  // namespace KorExtract
