#include "pdf/ref_values.h"

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

namespace {

// The array's text when it closes; false otherwise, out unchanged.
bool closed_array_text(std::string_view text, const PdfValue& array, std::string& out) {
  if (array.kind != PdfValueKind::kArray || !array.closed) return false;
  out.assign(array.text_in(text));
  return true;
}

}  // namespace

void append_array_references(std::string_view text, const PdfValue& array,
                             std::vector<int>& ids) {
  // An array that never closes may have lost its end to damage: none of it is taken.
  if (array.kind != PdfValueKind::kArray || !array.closed) return;
  for_each_array_item(text, array, [&](const PdfValue& item) {
    // Other items (null, names, numbers, nested arrays) name nothing: the references after
    // them still count.
    if (item.kind == PdfValueKind::kReference && item.ref_num > 0) ids.push_back(item.ref_num);
    return true;
  });
}

void parse_ref_array_text(const std::string& text, std::vector<int>& ids) {
  append_array_references(text, first_array(text), ids);
}

void for_each_reference(std::string_view text, const std::function<void(int)>& visit) {
  PdfLexer lex(text);
  for (PdfToken tok = lex.next(); tok.kind != PdfTokenKind::kEnd; tok = lex.next()) {
    if (tok.kind != PdfTokenKind::kWord) continue;
    const size_t after = lex.pos();
    const PdfValue value = lex.value_from(tok);
    if (value.kind == PdfValueKind::kReference) {
      if (value.ref_num > 0) visit(value.ref_num);
    } else {
      lex.seek(after);  // only words were read: go on after the first
    }
  }
}

std::vector<int> KorPdfDocument::parse_ref_array_after_key(const std::string& dict,
                                                           const std::string& key) {
  std::vector<int> ids;
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, key);
  if (!entry) return ids;
  const PdfValue& value = entry->value;
  if (value.kind == PdfValueKind::kArray) {
    append_array_references(dict, value, ids);
    return ids;
  }
  if (value.kind != PdfValueKind::kReference || value.ref_num <= 0) return ids;
  const int id = value.ref_num;
  const std::shared_ptr<const KorPdfObject> obj = read_shared_obj(id);
  // A stream is no array: its data is not searched for one.
  if (obj->has_stream) return {id};
  if (!obj->body.empty()) {
    parse_ref_array_text(obj->body, ids);
    if (!ids.empty()) return ids;
  }
  if (!obj->dict.empty()) {
    parse_ref_array_text(obj->dict, ids);
    if (!ids.empty()) return ids;
  }
  ids.push_back(id);
  return ids;
}

bool get_array_text_after_key(KorPdfDocument& doc, const std::string& dict, const std::string& key,
                              std::string& out) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, key);
  if (!entry) return false;
  const PdfValue& value = entry->value;
  if (value.kind == PdfValueKind::kArray) return closed_array_text(dict, value, out);
  if (value.kind != PdfValueKind::kReference || value.ref_num <= 0) return false;
  const std::shared_ptr<const KorPdfObject> obj = doc.read_shared_obj(value.ref_num);
  const std::string& text = obj->body.empty() || obj->has_stream ? obj->dict : obj->body;
  return closed_array_text(text, first_array(text), out);
}

bool get_value_text_after_key(KorPdfDocument& doc, const std::string& dict, const std::string& key,
                              std::string& out) {
  return get_array_text_after_key(doc, dict, key, out);
}

}  // namespace KorExtract
