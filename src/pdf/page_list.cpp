// The page list: the page tree walked from the catalog, or text-like content streams standing
// for pages when there is no usable tree.
#include <algorithm>
#include <memory>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf/byte_classes.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/page_tree_walk.h"
#include "pdf/pdf_values.h"
#include "pdf/ref_values.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {
namespace {

// The kids of a node whose /Kids array is written in its dictionary and holds dictionaries
// in place of references: references and dictionaries in array order, each dictionary as the
// negative number that read_obj serves it under. Empty when the array holds no dictionary,
// which leaves the reading by references.
std::vector<int> kids_with_dictionaries(KorPdfDocument& doc, const std::string& dict) {
  const std::optional<PdfDictEntry> kids = find_dict_entry(dict, "/Kids");
  if (!kids || kids->value.kind != PdfValueKind::kArray || !kids->value.closed) return {};
  std::vector<int> ids;
  bool any_dict = false;
  for_each_array_item(dict, kids->value, [&](const PdfValue& item) {
    if (item.kind == PdfValueKind::kDict) {
      if (!item.closed) return false;
      any_dict = true;
      ids.push_back(doc.inline_object_id(std::string(item.text_in(dict))));
    } else if (item.kind == PdfValueKind::kReference && item.ref_num > 0) {
      ids.push_back(item.ref_num);
    }
    return true;
  });
  if (!any_dict) return {};
  return ids;
}

// The document's own reading of the tree, for the shared walk: nodes are object numbers
// (negative for dictionaries written in a /Kids array), read through the object cache.
class CoreTree {
 public:
  using Kids = std::vector<int>;

  explicit CoreTree(KorPdfDocument& doc) : doc_(doc) {}

  PageTreeKid classify(int id) {
    if (id == 0) return PageTreeKid::other;
    const std::shared_ptr<const KorPdfObject> obj = doc_.read_shared_obj(id);
    if (obj->dict.empty()) return PageTreeKid::other;
    const std::string type = find_name_after_key(obj->dict, "/Type");
    std::string kids;
    const bool has_kids =
        type.empty() && get_array_text_after_key(doc_, obj->dict, "/Kids", kids);
    return classify_page_tree_kid(true, obj->has_stream, type, has_kids);
  }

  bool first_entry(int id, const int* parent, size_t kid) {
    if (!entered_.insert(id).second) return false;
    if (id < 0 && parent != nullptr) {
      doc_.inline_node_listings.emplace(id, PageListing{*parent, static_cast<int>(kid)});
    }
    return true;
  }

  Kids kids_of(int id) { return doc_.page_tree_kids(id); }
  static size_t kid_count(const Kids& kids) { return kids.size(); }
  static int kid_at(const Kids& kids, size_t i) { return kids[i]; }
  static bool push(std::vector<PageWalkFrame<int, Kids>>& frames,
                   PageWalkFrame<int, Kids>&& frame) {
    frames.push_back(std::move(frame));
    return true;
  }

  bool page(int id, const int* parent, size_t kid) {
    doc_.page_ids.push_back(id);
    doc_.page_listings.push_back(
        PageListing{parent != nullptr ? *parent : 0, static_cast<int>(kid)});
    return true;
  }
  static void node_done(int, size_t) {}

 private:
  KorPdfDocument& doc_;
  std::set<int> entered_;
};

}  // namespace

void KorPdfDocument::find_pages() {
  page_ids.clear();
  page_listings.clear();
  inline_node_listings.clear();
  if (root_id <= 0) return;
  const KorPdfObject catalog = read_obj(root_id);
  const int pages = parse_ref_id_after_key(catalog.dict, "/Pages");
  if (pages <= 0) return;
  collect_page_nodes(pages);
}

void KorPdfDocument::collect_page_nodes(int node_id) {
  CoreTree tree(*this);
  std::vector<PageWalkFrame<int, CoreTree::Kids>> frames;
  const size_t objects = xref_offsets.size() + objstm_entries.size();
  walk_page_tree(tree, node_id,
                 std::min(limits::page_tree_visit_budget(size),
                          limits::page_tree_kid_budget(objects)),
                 frames);
}

std::vector<int> KorPdfDocument::page_tree_kids(int node) {
  const std::string dict = read_obj_dict(node);
  std::vector<int> kids = kids_with_dictionaries(*this, dict);
  if (kids.empty()) kids = parse_ref_array_after_key(dict, "/Kids");
  return kids;
}

bool KorPdfDocument::is_page_object(const std::string& dict) {
  return classify_page_tree_kid(true, false, find_name_after_key(dict, "/Type"),
                                find_dict_key(dict, "/Kids") != std::string::npos) ==
         PageTreeKid::page;
}

void KorPdfDocument::build_fallback_pages_from_streams() {
  fallback_content_ids.clear();
  std::vector<int> ids;
  ids.reserve(xref_offsets.size());
  for (const auto& entry : xref_offsets) ids.push_back(entry.first);
  for (const int id : ids) {
    // Read past the object cache: a file of millions of small objects would otherwise keep
    // them all. Only the streams taken as pages are read again, and cached, later.
    const std::optional<uint64_t> offset = object_offset(id);
    if (!offset || *offset > SIZE_MAX) continue;
    const KorPdfObject obj = read_obj_from_offset(id, static_cast<size_t>(*offset));
    if (!obj.has_stream || obj.stream.empty()) continue;
    // Cross-reference and object streams are never page content, and are the streams a
    // crafted file makes inflate the most.
    const std::string type = find_name_after_key(obj.dict, "/Type");
    if (type == "XRef" || type == "ObjStm") continue;
    // A stream whose filters give nothing has no content, whatever its raw bytes look like.
    const std::vector<uint8_t> decoded = decode_stream(obj.stream, obj.dict, this);
    if (looks_like_text_content_stream(decoded)) fallback_content_ids.push_back(id);
  }
}

bool KorPdfDocument::looks_like_text_content_stream(const std::vector<uint8_t>& data) {
  if (data.empty()) return false;
  const size_t n = std::min<size_t>(data.size(), 4096);
  bool bt = false, et = false, op = false;
  for (size_t i = 0; i + 1 < n; ++i) {
    const uint8_t a = data[i], b = data[i + 1];
    if (a == 'B' && b == 'T') bt = true;
    else if (a == 'E' && b == 'T') et = true;
    else if (a == 'T' && (b == 'j' || b == 'J' || b == 'f' || b == 'd' || b == 'm')) op = true;
  }
  return bt && et && op;
}

bool KorPdfDocument::has_flate_filter(const std::string& dict) {
  return dict.find("/FlateDecode") != std::string::npos ||
         dict.find("/Filter /Fl") != std::string::npos ||
         dict.find("/Filter[/Fl") != std::string::npos;
}

}  // namespace KorExtract
