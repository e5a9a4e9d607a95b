/*
 * Reads and cuts entries of dictionary text: dict_text_value finds one entry's value, and
 * without_replacement_text removes a property list's /ActualText, /Alt and /E entries while
 * keeping every other byte as written.
 */
#include "redact/dict_text_entries.h"

#include <optional>

#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"

namespace korvane {

using KorExtract::PdfDictEntry;
using KorExtract::PdfValueKind;

DictTextValue dict_text_value(const std::string& dict, const std::string& key) {
  DictTextValue out;
  const std::optional<PdfDictEntry> entry = KorExtract::find_dict_entry(dict, key);
  if (!entry || !entry->value.found()) return out;
  out.found = true;
  // A reference fills ref and leaves text empty; any other value is copied as its source text.
  if (entry->value.kind == PdfValueKind::kReference) {
    out.ref = entry->value.ref_num;
  } else {
    out.text.assign(entry->value.text_in(dict));
  }
  return out;
}

bool is_replacement_text_key(const std::string& key) {
  return key == "ActualText" || key == "Alt" || key == "E";
}

bool may_hold_replacement_text(const std::string& raw) {
  // "#" counts because a key may be spelled with escapes, which only the decoded name resolves;
  // "/E" also matches any key starting with E, so a false hit costs only a parse.
  return raw.find("/ActualText") != std::string::npos || raw.find("/Alt") != std::string::npos ||
         raw.find("/E") != std::string::npos || raw.find('#') != std::string::npos;
}

std::string without_replacement_text(const std::string& raw) {
  std::string out;
  size_t copied = 0;  // raw before this is in out
  KorExtract::for_each_dict_entry(raw, [&](const PdfDictEntry& entry) {
    if (!is_replacement_text_key(KorExtract::decode_pdf_name(entry.raw_key(raw)))) return true;
    // Copies everything before this key, then resumes after its value, or after the key when there
    // is no value.
    out.append(raw, copied, entry.key_begin - copied);
    copied = entry.value.found() ? entry.value.end : entry.key_end;
    return true;
  });
  // Nothing was cut, so the input is returned unchanged.
  if (copied == 0) return raw;
  out.append(raw, copied, std::string::npos);
  return out;
}

}  // namespace korvane
