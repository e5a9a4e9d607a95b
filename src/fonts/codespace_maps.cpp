#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cmap/cid_cmaps.h"
#include "cmap/codespace_ranges.h"
#include "fonts/encoding_cids.h"
#include "fonts/derived_value_caches.h"
#include "fonts/font_dict.h"
#include "fonts/resource_frame.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/short_lock.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {

namespace {

// "usecmap" is not followed: only the stream's own codespace sections count.
CodespaceList cmap_stream_codespace(KorPdfDocument& doc, int id) {
  const auto obj_held = doc.read_shared_obj(id);
  const KorPdfObject& obj = *obj_held;
  if (obj.stream.empty()) return {};
  const std::vector<uint8_t> decoded = decode_stream(obj.stream, obj.dict, &doc);
  return parse_cmap_codespace_ranges(decoded.empty() ? obj.stream : decoded);
}

}  // namespace

CodespaceList type0_codespace(KorPdfDocument& doc, const std::string& font_dict) {
  CodespaceList ranges;
  const int encoding = KorPdfDocument::parse_ref_id_after_key(font_dict, "/Encoding");
  if (encoding > 0) ranges = cmap_stream_codespace(doc, encoding);
  if (ranges.empty()) {
    const std::string name = find_name_after_key(font_dict, "/Encoding");
    if (name == "Identity-H" || name == "Identity-V") {
      ranges.push_back({2, 0, 0xFFFF});
    } else if (const CidCMap* cmap = name.empty() ? nullptr : load_predefined_cid_cmap(name)) {
      ranges = cmap->codespace;
    } else if (encoding > 0) {
      // An embedded CMap without codespace of its own takes that of the CMap it uses.
      if (const auto cids = font_encoding_cids(doc, font_dict)) ranges = cids->codespace;
    }
  }
  if (ranges.empty()) {
    const int to_unicode = KorPdfDocument::parse_ref_id_after_key(font_dict, "/ToUnicode");
    if (to_unicode > 0) ranges = cmap_stream_codespace(doc, to_unicode);
  }
  return ranges;
}


PageFontCodespaceMap KorPdfDocument::get_page_font_codespace_map(int page_index) {
  return remembered(&PageSetupMemo::codespaces, *this, page_index, [&] {
    const std::map<std::string, int> refs = page_resource_refs(*this, page_index, "/Font");
    // Per name in refs order: the entry, or for a Type 0 font without one its dictionary.
    std::vector<std::shared_ptr<const CodespaceList>> lists(refs.size());
    std::vector<std::string> type0_dicts(refs.size());
    enum class Slot : char { simple, cached, type0_to_build };
    std::vector<Slot> slots(refs.size(), Slot::simple);
    {
      // One lock for the page's look-ups.
      const auto lock = lock_briefly(mutex);
      size_t i = 0;
      for (const auto& ref : refs) {
        const FontCodespaceCache& cache = derived_value_caches(*this).font_codespace_cache;
        const auto it = cache.find(ref.second);
        if (it != cache.end()) {
          lists[i] = it->second;
          slots[i] = Slot::cached;
        }
        ++i;
      }
    }
    // Simple fonts get no entry, so they are read again on every page; outside the document
    // mutex, since a font object not yet cached is read from the file.
    size_t k = 0;
    for (const auto& ref : refs) {
      if (slots[k] != Slot::cached) {
        const std::shared_ptr<const KorPdfObject> font = read_shared_obj(ref.second);
        if (is_type0_font(font->dict)) {
          type0_dicts[k] = font->dict;
          slots[k] = Slot::type0_to_build;
        }
      }
      ++k;
    }
    PageFontCodespaceMap result;
    size_t i = 0;
    for (const auto& [name, font_id] : refs) {
      // A second name of a font built just above finds its entry.
      if (slots[i] == Slot::type0_to_build) {
        FontCodespaceCache& cache = derived_value_caches(*this).font_codespace_cache;
        lists[i] = cached_derived_value(*this, cache, font_id, [&, i = i] {
          return std::make_shared<const CodespaceList>(type0_codespace(*this, type0_dicts[i]));
        });
      }
      if (slots[i] != Slot::simple) result.emplace(name, std::move(lists[i]));
      ++i;
    }
    return result;
  });
}

PageFontCodeBytesMap KorPdfDocument::get_page_font_code_bytes_map(int page_index) {
  return remembered(&PageSetupMemo::code_bytes, *this, page_index, [&] {
    const PageFontCodespaceMap codespaces = get_page_font_codespace_map(page_index);
    return page_font_values(
        *this, derived_value_caches(*this).font_code_bytes_cache,
        page_resource_refs(*this, page_index, "/Font"),
        [&](const std::string& name, int font_id) {
          if (!is_type0_font(read_obj(font_id).dict)) return 1;
          // Composite codes are at least two bytes, also when no codespace was found.
          int bytes = 2;
          const auto it = codespaces.find(name);
          if (it != codespaces.end() && it->second) {
            for (const KorCodeSpaceRange& range : *it->second) {
              bytes = std::max(bytes, range.num_bytes);
            }
          }
          return bytes;
        });
  });
}

}  // namespace KorExtract
