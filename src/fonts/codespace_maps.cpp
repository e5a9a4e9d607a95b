#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cmap/codespace_ranges.h"
#include "fonts/font_dict.h"
#include "fonts/resource_frame.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {

namespace {

// "usecmap" is not followed: only the stream's own codespace sections count.
CodespaceList cmap_stream_codespace(KorPdfDocument& doc, int id) {
  const KorPdfObject obj = doc.read_obj(id);
  if (obj.stream.empty()) return {};
  const std::vector<uint8_t> decoded = decode_stream(obj.stream, obj.dict, &doc);
  return parse_cmap_codespace_ranges(decoded.empty() ? obj.stream : decoded);
}

}  // namespace

// A predefined CMap named by /Encoding adds nothing here; the ToUnicode stream stands in.
CodespaceList type0_codespace(KorPdfDocument& doc, const std::string& font_dict) {
  CodespaceList ranges;
  const int encoding = KorPdfDocument::parse_ref_id_after_key(font_dict, "/Encoding");
  if (encoding > 0) ranges = cmap_stream_codespace(doc, encoding);
  if (ranges.empty()) {
    const std::string name = find_name_after_key(font_dict, "/Encoding");
    if (name == "Identity-H" || name == "Identity-V") ranges.push_back({2, 0, 0xFFFF});
  }
  if (ranges.empty()) {
    const int to_unicode = KorPdfDocument::parse_ref_id_after_key(font_dict, "/ToUnicode");
    if (to_unicode > 0) ranges = cmap_stream_codespace(doc, to_unicode);
  }
  return ranges;
}


PageFontCodespaceMap KorPdfDocument::get_page_font_codespace_map(int page_index) {
  PageFontCodespaceMap result;
  for (const auto& [name, font_id] : page_resource_refs(*this, page_index, "/Font")) {
    std::shared_ptr<const CodespaceList> list;
    if (!find_cached_font_value(*this, font_codespace_cache, font_id, list)) {
      // Simple fonts get no entry and are not cached: they are re-read on the next page.
      const KorPdfObject font = read_obj(font_id);
      if (!is_type0_font(font.dict)) continue;
      list = publish_font_value(*this, font_codespace_cache, font_id,
                                std::make_shared<const CodespaceList>(
                                    type0_codespace(*this, font.dict)));
    }
    result.emplace(name, std::move(list));
  }
  return result;
}

PageFontCodeBytesMap KorPdfDocument::get_page_font_code_bytes_map(int page_index) {
  PageFontCodeBytesMap result;
  const PageFontCodespaceMap codespaces = get_page_font_codespace_map(page_index);
  for (const auto& ref : page_resource_refs(*this, page_index, "/Font")) {
    const std::string& name = ref.first;
    const int font_id = ref.second;
    result[name] = cached_font_value(*this, font_code_bytes_cache, font_id, [&] {
      if (!is_type0_font(read_obj(font_id).dict)) return 1;
      // Composite codes are at least two bytes, also when no codespace was found.
      int bytes = 2;
      const auto it = codespaces.find(name);
      if (it != codespaces.end() && it->second) {
        for (const KorCodeSpaceRange& range : *it->second) bytes = std::max(bytes, range.num_bytes);
      }
      return bytes;
    });
  }
  return result;
}

}  // namespace KorExtract
