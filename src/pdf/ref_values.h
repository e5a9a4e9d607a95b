// Array values that may be written in place or as a reference to an array object.
// parse_ref_array_after_key is a member of KorPdfDocument (document.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace KorExtract {

class KorPdfDocument;
struct PdfValue;

// The array text after key, in place or in the referenced object; false leaves out unchanged.
bool get_array_text_after_key(KorPdfDocument& doc, const std::string& dict, const std::string& key,
                              std::string& out);
// The same operation under the name the width and form readers use.
bool get_value_text_after_key(KorPdfDocument& doc, const std::string& dict, const std::string& key,
                              std::string& out);

// Appends the object numbers of the references in the first array of text.
void parse_ref_array_text(const std::string& text, std::vector<int>& ids);
// The same for array, a value read from text; nothing when it is no array or never closes.
void append_array_references(std::string_view text, const PdfValue& array,
                             std::vector<int>& ids);

// Calls visit with the object number of every reference "N G R" of an object's text, at any
// depth, in order; names, strings and comments are passed over (a string that never closes is
// read as plain bytes, so that nothing after it is hidden).
void for_each_reference(std::string_view text, const std::function<void(int)>& visit);

}  // namespace KorExtract
