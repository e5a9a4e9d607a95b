// Array values that may be written in place or as a reference to an array object.
// parse_ref_array_after_key is a member of KorPdfDocument (document.h).
#pragma once

#include <string>
#include <vector>

namespace KorExtract {

class KorPdfDocument;

// The array text after key, in place or in the referenced object; false leaves out unchanged.
bool get_array_text_after_key(KorPdfDocument& doc, const std::string& dict, const std::string& key,
                              std::string& out);
// The same operation under the name the width and form readers use.
bool get_value_text_after_key(KorPdfDocument& doc, const std::string& dict, const std::string& key,
                              std::string& out);

// Appends the object numbers of the references in the first array of text.
void parse_ref_array_text(const std::string& text, std::vector<int>& ids);

}  // namespace KorExtract
