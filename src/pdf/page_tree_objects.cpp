#include "pdf/page_tree_objects.h"

#include <optional>
#include <unordered_set>
#include <utility>

#include "pdf/document.h"
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"

namespace KorExtract {

namespace {

// The value of the entry key of dict, kind kNone when there is none.
PdfValue entry_value(const std::string& dict, std::string_view key) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, key);
  return entry ? entry->value : PdfValue{};
}

bool is_closed_array(const PdfValue& value) {
  return value.kind == PdfValueKind::kArray && value.closed;
}

// The name a value of text is (decoded into scratch when it holds escapes), empty when it is
// none.
std::string_view name_of(std::string_view text, const PdfValue& value, std::string& scratch) {
  if (value.kind != PdfValueKind::kName) return {};
  const std::string_view raw = text.substr(value.begin + 1, value.end - value.begin - 1);
  if (!name_has_escapes(raw)) return raw;
  scratch = decode_pdf_name(raw);
  return scratch;
}

// Whether the object is a dictionary (a stream's included): its body's first value, not a
// dictionary found somewhere inside an array.
bool is_dictionary(const KorPdfObject& obj) {
  if (obj.dict.empty()) return false;
  return obj.has_stream || PdfLexer(obj.body).next().kind == PdfTokenKind::kDictOpen;
}

}  // namespace

PageTreeObjects::PageTreeObjects(KorPdfDocument& doc, Read read)
    : doc_(doc), read_(std::move(read)) {}

PageTreeObjects::Object PageTreeObjects::read(int id) {
  // Dictionaries written in place are the document's, whoever reads.
  if (id < 0) return doc_.read_shared_obj(id);
  return read_(id);
}

int PageTreeObjects::root_of(int catalog) {
  if (catalog <= 0) return 0;
  const Object obj = read(catalog);
  const PdfValue pages = entry_value(obj->dict, "/Pages");
  return pages.kind == PdfValueKind::kReference ? pages.ref_num : 0;
}

PageTreeKid PageTreeObjects::classify(int id) {
  if (id == 0) return PageTreeKid::other;
  if (const auto known = kinds_.find(id); known != kinds_.end()) return known->second;
  const Object obj = read(id);
  PageTreeKid kind = PageTreeKid::other;
  if (is_dictionary(*obj)) {
    const PdfValue type_value = entry_value(obj->dict, "/Type");
    std::string scratch;
    std::string_view type = name_of(obj->dict, type_value, scratch);
    Object named;  // holds the text type may point into
    if (type_value.kind == PdfValueKind::kReference && type_value.ref_num > 0) {
      named = read(type_value.ref_num);
      type = name_of(named->body, read_pdf_value(named->body, 0), scratch);
    }
    const bool has_kids = type.empty() && !obj->has_stream && kids_value(obj->dict) != nullptr;
    kind = classify_page_tree_kid(true, obj->has_stream, type, has_kids);
  }
  kinds_.emplace(id, kind);
  return kind;
}

PageTreeObjects::Kids PageTreeObjects::kids_of(int id) {
  static const Kids kNone = std::make_shared<const std::vector<int>>();
  const Object obj = read(id);
  Kids kids = kids_value(obj->dict);
  return kids ? kids : kNone;
}

PageTreeObjects::Kids PageTreeObjects::kids_value(const std::string& dict) {
  const PdfValue value = entry_value(dict, "/Kids");
  // The items of an array value of text; an array that does not close has lost its end to
  // damage, and none of it is taken.
  const auto items_of = [&](std::string_view text, const PdfValue& array) -> Kids {
    if (!is_closed_array(array)) return nullptr;
    auto kids = std::make_shared<std::vector<int>>();
    for_each_array_item(text, array, [&](const PdfValue& item) {
      if (item.kind == PdfValueKind::kReference && item.ref_num > 0) {
        kids->push_back(item.ref_num);
      } else if (item.kind == PdfValueKind::kDict) {
        if (!item.closed) return false;
        kids->push_back(doc_.inline_object_id(std::string(item.text_in(text))));
      }
      return true;
    });
    return kids;
  };
  if (value.kind == PdfValueKind::kArray) return items_of(dict, value);
  if (value.kind != PdfValueKind::kReference || value.ref_num <= 0) return nullptr;
  const auto [known, added] = arrays_.try_emplace(value.ref_num);
  if (added) {
    const Object array = read(value.ref_num);
    if (!array->has_stream) known->second = items_of(array->body, read_pdf_value(array->body, 0));
  }
  return known->second;
}

std::string PageTreeObjects::walk_text(const KorPdfObject& obj) {
  if (is_dictionary(obj)) {
    // The last of each key counts: every entry of them is kept, in order.
    std::string out(1, obj.has_stream ? 's' : 'd');
    for_each_dict_entry(obj.dict, [&](const PdfDictEntry& entry) {
      const std::string_view key = entry.raw_key(obj.dict);
      if (pdf_name_is(key, "Type") || pdf_name_is(key, "Kids") || pdf_name_is(key, "Pages")) {
        out += '\0';
        out.append(obj.dict, entry.key_begin, entry.value.end - entry.key_begin);
      }
      return true;
    });
    return out;
  }
  // An array of kids, a /Type's name, or what names neither.
  const PdfValue body = read_pdf_value(obj.body, 0);
  if (body.kind != PdfValueKind::kArray && body.kind != PdfValueKind::kName) return "o";
  return "v" + std::string(body.text_in(obj.body));
}

namespace {

// The reader's objects for the shared walk.
class ReaderTree {
 public:
  using Frames = std::vector<PageWalkFrame<int, PageTreeObjects::Kids>>;

  ReaderTree(PageTreeObjects& objects, const std::function<void(int, int, size_t)>& page,
             const std::function<void(int, int, size_t)>& node)
      : objects_(objects), page_(page), node_(node) {}

  PageTreeKid classify(int id) { return objects_.classify(id); }

  bool first_entry(int id, const int* parent, size_t kid) {
    if (!entered_.insert(id).second) return false;
    node_(id, parent != nullptr ? *parent : 0, kid);
    return true;
  }

  PageTreeObjects::Kids kids_of(int id) { return objects_.kids_of(id); }
  static size_t kid_count(const PageTreeObjects::Kids& kids) { return kids->size(); }
  static int kid_at(const PageTreeObjects::Kids& kids, size_t i) { return (*kids)[i]; }

  bool push(Frames& frames, PageWalkFrame<int, PageTreeObjects::Kids>&& frame) {
    taken += frame.taken;
    frames.push_back(std::move(frame));
    return true;
  }

  bool page(int id, const int* parent, size_t kid) {
    page_(id, parent != nullptr ? *parent : 0, kid);
    return true;
  }
  static void node_done(int, size_t) {}

  size_t taken = 0;

 private:
  PageTreeObjects& objects_;
  const std::function<void(int, int, size_t)>& page_;
  const std::function<void(int, int, size_t)>& node_;
  std::unordered_set<int> entered_;
};

}  // namespace

bool walk_pages(PageTreeObjects& objects, int root, size_t& budget,
                const std::function<void(int, int, size_t)>& page,
                const std::function<void(int, int, size_t)>& node) {
  ReaderTree tree(objects, page, node);
  ReaderTree::Frames frames;
  const bool whole = walk_page_tree(tree, root, budget, frames);
  budget -= std::min(budget, tree.taken);
  return whole;
}

}  // namespace KorExtract
