/*
 * Answers the rewriter's questions about tiling patterns and soft-mask groups named from a page
 * (stream 0) or a form stream, and caches every answer. answer() keys a memo by stream and name,
 * finds the stream's own resources through resources_of, and only then runs the reader. The
 * readers look names up through entries(), which parses one category dictionary per stream and
 * category. Pattern cells and mask groups are read with empty resource maps, so whatever they do
 * not name themselves comes from the streams that draw them.
 */
#include "redact/paint_resources.h"

#include <memory>
#include <set>

#include "fonts/form_xobjects.h"
#include "pdf/dict_text.h"
#include "pdf/pdf_name.h"
#include "pdf/pdf_values.h"
#include "redact/dict_text_entries.h"
#include "redact/form_copies.h"

namespace korvane {

namespace {

// An entry's value as a dictionary: the object it names, else the dictionary written in place.
std::string dict_of(KorExtract::KorPdfDocument& doc, int ref, const std::string& text) {
  // A positive object number wins; otherwise only text that starts with "<<" counts, and anything
  // else, such as a name, yields an empty string.
  if (ref > 0) return doc.read_obj_dict(ref);
  if (text.compare(0, 2, "<<") == 0) return text;
  return {};
}

// Maps that hold nothing: what a pattern or a mask group does not name in its own resources
// the rewriter finds in those of the streams that draw it.
const KorExtract::FormResourceMaps& no_maps() {
  // Built once on first use and shared, read-only, by every later call.
  static const KorExtract::FormResourceMaps maps = [] {
    KorExtract::FormResourceMaps m;
    m.font_unicode = std::make_shared<const KorExtract::PageFontUnicodeMaps>();
    m.font_widths = std::make_shared<const KorExtract::PageFontWidthMaps>();
    m.font_code_bytes = std::make_shared<const KorExtract::PageFontCodeBytesMap>();
    m.font_codespaces = std::make_shared<const KorExtract::PageFontCodespaceMap>();
    m.font_matrices = std::make_shared<const KorExtract::PageFontMatrixMap>();
    m.font_vmetrics = std::make_shared<const KorExtract::PageFontVerticalMetricsMap>();
    m.color_spaces = std::make_shared<const KorExtract::PageColorSpaceMap>();
    return m;
  }();
  return maps;
}

}  // namespace

std::string resource_key(const std::string& name) {
  std::string decoded;
  // decoded is scratch space for compared_name; the key is returned by value, so it outlives that
  // scratch.
  return KorExtract::compared_name(name, decoded);
}

const DocumentPaintResources::CategoryEntries& DocumentPaintResources::entries(
    int stream_id, const std::string& resources, const char* category) {
  // The category is part of the key, so /Pattern and /ExtGState of one stream are cached
  // separately.
  const auto key = std::make_pair(stream_id, std::string(category));
  if (auto it = entries_.find(key); it != entries_.end()) return it->second;
  CategoryEntries found;
  const std::string dict = doc_.find_resource_dict(resources, category, false);
  KorExtract::for_each_dict_entry(dict, [&](const KorExtract::PdfDictEntry& entry) {
    // A name written twice counts by its last entry, whatever that holds.
    std::string name = resource_key(std::string(entry.raw_key(dict)));
    std::pair<int, std::string> value;
    // References numbered 0 or below, like every other kind of value, go to the erase branch.
    if (entry.value.kind == KorExtract::PdfValueKind::kReference && entry.value.ref_num > 0) {
      value.first = entry.value.ref_num;
    } else if (entry.value.kind == KorExtract::PdfValueKind::kDict) {
      value.second.assign(entry.value.text_in(dict));
    } else {
      // Erasing lets a later unusable entry cancel an earlier good one under the same name, so the
      // last entry decides.
      found.erase(name);
      return true;
    }
    found.insert_or_assign(std::move(name), std::move(value));
    return true;
  });
  // std::map references stay valid across later insertions, so the returned reference outlives
  // further calls.
  return entries_.emplace(key, std::move(found)).first->second;
}

std::optional<std::string> DocumentPaintResources::resources_of(int stream_id) {
  auto it = resources_.find(stream_id);
  if (it != resources_.end()) return it->second;
  std::optional<std::string> found;
  // The page always gets a value, possibly empty text; a form with empty own resources gets none.
  if (stream_id == 0) {
    found = doc_.find_page_resources(page_index_);
  } else {
    std::string own = form_own_resources(doc_, doc_.read_obj_dict(stream_id));
    if (!own.empty()) found = std::move(own);
  }
  return resources_.emplace(stream_id, std::move(found)).first->second;
}

std::optional<KorPatternCell> DocumentPaintResources::tiling_pattern(int stream_id,
                                                                     const std::string& name) {
  return answer(patterns_, stream_id, name, [&](const std::string& resources) {
    KorPatternCell out;
    const CategoryEntries& patterns = entries(stream_id, resources, "/Pattern");
    const auto entry = patterns.find(name);
    // An unknown name or a pattern written in place leaves ref at 0.
    const int ref = entry != patterns.end() ? entry->second.first : 0;
    std::set<int> visited;
    out.cell = KorExtract::read_content_stream_form(
        doc_, ref, KorExtract::ContentStreamKind::kTilingPattern, resources, no_maps(), visited);
    // XStep and YStep are read only when the cell was read, and default to 0.
    if (out.cell) {
      const std::string dict = doc_.read_obj_dict(ref);
      out.xstep = KorExtract::find_number_after_key(dict, "/XStep", 0);
      out.ystep = KorExtract::find_number_after_key(dict, "/YStep", 0);
    }
    return out;
  });
}

std::optional<KorSoftMaskGroup> DocumentPaintResources::soft_mask(int stream_id,
                                                                  const std::string& name) {
  return answer(masks_, stream_id, name, [&](const std::string& resources) {
    KorSoftMaskGroup out;
    const CategoryEntries& states = entries(stream_id, resources, "/ExtGState");
    const auto entry = states.find(name);
    // This is a present but empty answer, which differs from the no-value answer for a stream
    // without its own resources.
    if (entry == states.end()) return out;
    const std::string state = dict_of(doc_, entry->second.first, entry->second.second);
    const DictTextValue mask_value = dict_text_value(state, "SMask");
    if (!mask_value.found) return out;
    // The SMask may be a reference or an in-place dictionary; anything else leaves mask empty.
    const std::string mask = dict_of(doc_, mask_value.ref, mask_value.text);
    const DictTextValue group = dict_text_value(mask, "G");
    std::set<int> visited;
    out.group = KorExtract::read_content_stream_form(
        doc_, group.ref, KorExtract::ContentStreamKind::kForm, resources, no_maps(), visited);
    // The state and mask texts are kept only when the group stream was read.
    if (out.group) {
      out.state = state;
      out.mask = mask;
    }
    return out;
  });
}

}  // namespace korvane
