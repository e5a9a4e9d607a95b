/*
 * Builds a page's plain text by walking its type-0 blocks and their lines in reading order and
 * writing each character as UTF-8, with no newline after a line marked to join the next.
 */
#include "module/page_text.h"

#include <vector>

#include "fonts/display_matrix.h"
#include "module/block_order.h"
#include "module/output_values.h"
#include "extract/extract_page.h"
#include "extract/utf8_text.h"

namespace KorExtract {

namespace {

constexpr size_t kTextReserve = 8192;
constexpr int32_t kHyphenMinus = 0x2D;

}  // namespace

std::string extracted_page_plain_text(const ExtractedPage& page, bool sort) {
  const DisplayMatrix m = page_display_matrix(page.geometry);
  std::string text;
  text.reserve(kTextReserve);
  for (const KorBlock* block : blocks_in_reading_order(page.page, m, sort)) {
    if (block->type != 0) continue;
    std::vector<const KorLine*> lines = references_to(block->lines);
    // Without sort, lines keep their stored order inside each block.
    if (sort) sort_reading_order(lines, m);
    for (const KorLine* line : lines) {
      const size_t n = line->chars.size();
      for (size_t i = 0; i < n; ++i) {
        const int32_t cp = line->chars[i].unicode;
        // Only the last character, and only on a joining line: "exam-" then "ple" gives "example".
        if (line->join_next && i + 1 == n && cp == kHyphenMinus) continue;
        append_codepoint_utf8(text, cp);
      }
      // A joining line runs straight into the next, even across blocks.
      if (!line->join_next) text.push_back('\n');
    }
  }
  return text;
}

std::string page_plain_text(std::shared_ptr<KorPdfDocument>& document, int page_index,
                            bool sort) {
  return extracted_page_plain_text(extract_page(document, page_index), sort);
}

}  // namespace KorExtract
