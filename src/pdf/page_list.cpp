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
#include "pdf/page_tree_objects.h"
#include "pdf/page_tree_walk.h"
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"
#include "pdf/ref_values.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {
namespace {

// The document's own reading of the tree: objects through the object cache.
PageTreeObjects core_tree(KorPdfDocument& doc) {
  return PageTreeObjects(doc, [&doc](int num) { return doc.read_shared_obj(num); });
}

}  // namespace

void KorPdfDocument::find_pages() {
  page_ids.clear();
  page_listings.clear();
  inline_node_listings.clear();
  if (root_id <= 0) return;
  const int pages = core_tree(*this).root_of(root_id);
  if (pages <= 0) return;
  collect_page_nodes(pages);
}

void KorPdfDocument::collect_page_nodes(int node_id) {
  PageTreeObjects tree = core_tree(*this);
  size_t budget = std::min(limits::page_tree_visit_budget(size),
                           limits::page_tree_kid_budget(xref_offsets.size() +
                                                        objstm_entries.size()));
  walk_pages(
      tree, node_id, budget,
      [&](int page, int parent, size_t kid) {
        page_ids.push_back(page);
        page_listings.push_back(PageListing{parent, static_cast<int>(kid)});
      },
      [&](int node, int parent, size_t kid) {
        if (node < 0 && parent != 0) {
          inline_node_listings.emplace(node, PageListing{parent, static_cast<int>(kid)});
        }
      });
}

std::vector<int> KorPdfDocument::page_tree_kids(int node) {
  return *core_tree(*this).kids_of(node);
}

bool KorPdfDocument::is_page_object(const std::string& dict) {
  // The dictionary alone: a /Kids reference may name an array, which makes it a node.
  const std::optional<PdfDictEntry> type = find_dict_entry(dict, "/Type");
  std::string type_name;
  if (type && type->value.kind == PdfValueKind::kName) {
    const std::string_view raw = type->value.text_in(dict).substr(1);
    type_name = decode_pdf_name(raw);
  }
  const std::optional<PdfDictEntry> kids = find_dict_entry(dict, "/Kids");
  const bool may_have_kids =
      kids && (kids->value.kind == PdfValueKind::kArray ||
               kids->value.kind == PdfValueKind::kReference);
  return classify_page_tree_kid(true, false, type_name, may_have_kids) == PageTreeKid::page;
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
  const std::vector<std::string> names = stream_filter_names(dict);
  return std::find(names.begin(), names.end(), "FlateDecode") != names.end();
}

}  // namespace KorExtract
