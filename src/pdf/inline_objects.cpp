// Dictionaries written in place of references (fonts in a /Font resource dictionary, pages in
// /Kids) stand as objects under negative numbers, which no object number can take, so that
// read_obj and every cache keyed by object number serve them like any object.
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "pdf/document.h"

namespace KorExtract {

int KorPdfDocument::inline_object_id(const std::string& dict) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const auto found = inline_object_ids.find(dict);
  if (found != inline_object_ids.end()) return found->second;
  const int id = -static_cast<int>(inline_objects.size()) - 1;
  KorPdfObject obj;
  obj.num = id;
  obj.dict = dict;
  obj.body = dict;
  inline_objects.emplace(id, std::make_shared<const KorPdfObject>(std::move(obj)));
  inline_object_ids.emplace(dict, id);
  return id;
}

}  // namespace KorExtract
