// What one page's resource getters found while the page is set up for extraction on this
// thread. The getters ask one another (the widths need the Unicode maps, the code lengths the
// codespaces) and the form map asks them all again; without the memo each would walk the page
// tree, parse the /Font dictionary and take the document mutex anew: some fifteen walks a
// page, on the mutex where the workers of the whole-document calls queue most. Lives for one
// page: the memo is a local of extract_page, and the thread's pointers to it are put back when
// its scope ends. Whole call, 8 cores, median of 5 runs, builds with and without it
// alternating: get_all_text freeculture.pdf 0.032 s with it, 0.037 s without;
// get_all_dicts_json source2e.pdf 0.204 s against 0.215 s.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fonts/font_vertical_metrics.h"
#include "fonts/graphics_state_fonts.h"
#include "pdf/font_value_maps.h"

namespace KorExtract {

class KorPdfDocument;

struct PageSetupMemo {
  std::optional<std::string> resources;
  std::map<std::pair<std::string, bool>, std::map<std::string, int>> resource_refs;
  std::optional<PageFontUnicodeMaps> unicode;
  std::optional<PageFontWidthMaps> widths;
  std::optional<PageFontCodespaceMap> codespaces;
  std::optional<PageFontCodeBytesMap> code_bytes;
  std::optional<PageFontMatrixMap> matrices;
  std::optional<PageFontVerticalMetricsMap> vmetrics;
  std::optional<std::shared_ptr<const GraphicsStateFonts>> graphics_state_fonts;

  // While a scope lives, the getters of page_index of doc on this thread answer from memo.
  class Scope {
   public:
    Scope(PageSetupMemo& memo, const KorPdfDocument& doc, int page_index);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    PageSetupMemo* previous_memo_;
    const KorPdfDocument* previous_doc_;
    int previous_page_;
  };

  // The memo of that page on this thread, or null.
  static PageSetupMemo* current(const KorPdfDocument& doc, int page_index);
};

// The value in slot of the page's memo, else build()'s, kept there when a memo is in scope.
template <class Value, class Build>
Value remembered(std::optional<Value> PageSetupMemo::*slot, const KorPdfDocument& doc,
                 int page_index, Build&& build) {
  PageSetupMemo* memo = PageSetupMemo::current(doc, page_index);
  if (memo && (memo->*slot)) return *(memo->*slot);
  Value value = build();
  if (memo) memo->*slot = value;
  return value;
}

}  // namespace KorExtract
