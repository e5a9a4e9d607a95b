// Values of font dictionaries that may be written in place or as a reference to an object
// holding them ("9 0 R" as an entry of /Widths, /W or /BaseFont).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pdf/document.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

// A value and the text it was read from; `holder` keeps that text alive when it is an
// object's body.
struct ResolvedValue {
  std::shared_ptr<const KorPdfObject> holder;
  std::string_view text;
  PdfValue value;
};

// value, read from text, or what its reference leads to through at most kMaxReferenceHops
// objects (fonts/font_limits.h); kind kNone for a chain longer than that, a loop, a stream or
// a missing object.
ResolvedValue resolve_value(KorPdfDocument& doc, std::string_view text, const PdfValue& value);

// The number of a kNumber value (0 when its word reads as none, as strtod reads "+").
bool value_number(std::string_view text, const PdfValue& value, double& out);

// The number under key, in place or by reference; default_value when there is none.
double resolved_number_after_key(KorPdfDocument& doc, const std::string& dict,
                                 const std::string& key, double default_value);

// The whole number under key as find_long_after_key reads it (-1 when absent), or the number
// its reference leads to, truncated; -1 when the reference leads to no number.
int resolved_long_after_key(KorPdfDocument& doc, const std::string& dict, const std::string& key);

// The name under key (raw bytes, no slash), in place or by reference; empty when none.
std::string resolved_name_after_key(KorPdfDocument& doc, const std::string& dict,
                                    const std::string& key);

}  // namespace KorExtract
