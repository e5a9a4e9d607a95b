// The page list: the page tree walked from the catalog, or text-like content streams standing
// for pages when there is no usable tree.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf/byte_classes.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/pdf_values.h"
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

}  // namespace

void KorPdfDocument::find_pages() {
  page_ids.clear();
  if (root_id <= 0) return;
  const KorPdfObject catalog = read_obj(root_id);
  const int pages = parse_ref_id_after_key(catalog.dict, "/Pages");
  if (pages <= 0) return;
  collect_page_nodes(pages);
}

void KorPdfDocument::collect_page_nodes(int node_id) {
  // Intermediate nodes already expanded: the walk is iterative, so one call sees them all.
  std::set<int> expanded;
  // Explicit stack in reverse kid order: depth first, in /Kids order, without recursion.
  std::vector<int> pending{node_id};
  // Charged for every kid pushed, not every node taken: nodes sharing one large /Kids array
  // would otherwise push it again and again before the walk takes any of it.
  size_t budget = std::min(limits::page_tree_visit_budget(size),
                           limits::page_tree_kid_budget(xref_offsets.size() + objstm_entries.size()));
  while (!pending.empty()) {
    const int id = pending.back();
    pending.pop_back();
    if (id == 0) continue;  // negative: a dictionary written in its parent's /Kids
    const KorPdfObject node = read_obj(id);
    if (node.dict.empty()) continue;
    if (is_page_object(node.dict)) {
      page_ids.push_back(id);
      continue;
    }
    if (!expanded.insert(id).second) continue;
    if (budget == 0) continue;
    std::vector<int> kids = kids_with_dictionaries(*this, node.dict);
    if (kids.empty()) kids = parse_ref_array_after_key(node.dict, "/Kids");
    const size_t taken = std::min(kids.size(), budget);
    budget -= taken;
    pending.insert(pending.end(), kids.rend() - static_cast<std::ptrdiff_t>(taken), kids.rend());
  }
}

bool KorPdfDocument::is_page_object(const std::string& dict) {
  const std::string type = find_name_after_key(dict, "/Type");
  if (type == "Page") return true;
  // Writers that leave out /Type still give intermediate nodes their /Kids.
  if (type.empty() && find_dict_key(dict, "/Type") == std::string::npos)
    return find_dict_key(dict, "/Kids") == std::string::npos;
  return false;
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
