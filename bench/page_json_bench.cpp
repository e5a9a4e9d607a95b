// Writes the page JSON of synthetic text pages with the library tree and dump, and with the
// direct writer, in alternating rounds; prints the ratio of the best round times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "module/page_json.h"
#include "module/page_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A page of prose: 60 lines of 12 words with inserted spaces between them, a bold first word.
ExtractedPage prose_page(int seed) {
  std::vector<KorExtract::KorBlock> blocks;
  for (int b = 0; b < 6; ++b) {
    std::vector<KorExtract::KorLine> lines;
    for (int l = 0; l < 10; ++l) {
      KorExtract::KorLine line;
      float x = 72;
      // Line index b * 10 + l runs from 0 to 59 at 12 pt spacing, so baselines go from 760 down to
      // 760 - 59 * 12 = 52.
      const float baseline = 760.0f - static_cast<float>(b * 10 + l) * 12.0f;
      for (int w = 0; w < 12; ++w) {
        const korvane_test::CharStyle style{.font = "Times-Roman", .size = 10.5f,
                                            .bold = w == 0, .serif = true};
        for (int c = 0; c < 5; ++c) {
          // Letters cycle through 'a' to 'z', offset by seed, so the 40 pages differ; for seed 0
          // the first character of the page is 'a'.
          const int32_t cp = 'a' + (seed + b * 7 + l * 3 + w + c) % 26;
          line.chars.push_back(korvane_test::make_char(cp, x, baseline, style, 5.25f));
          x += 5.25f;
        }
        // Each five-letter word advances x by 5 * 5.25 = 26.25, and this synthetic space adds 2.6,
        // so twelve words end a line at 72 + 12 * 28.85 = 418.2.
        line.chars.push_back(korvane_test::make_char(' ', x, baseline, {.synthetic = true}, 2.6f));
        x += 2.6f;
      }
      korvane_test::finish_line(line);
      line.dir[0] = 1;
      lines.push_back(std::move(line));
    }
    blocks.push_back(korvane_test::make_block(std::move(lines)));
  }
  return korvane_test::make_page(std::move(blocks));
}

}  // namespace

int main() {
  std::vector<ExtractedPage> pages;
  for (int i = 0; i < 40; ++i) pages.push_back(prose_page(i));
  // Both modes are timed separately, so the per-character output (chars true) gets its own best
  // times and ratio.
  for (bool chars : {false, true}) {
    double best_tree = 1e30, best_direct = 1e30;
    size_t bytes = 0;
    for (int round = 0; round < 7; ++round) {
      auto t0 = Clock::now();
      size_t tree_bytes = 0;
      for (size_t i = 0; i < pages.size(); ++i) {
        // The tree path builds the JSON value and then serialises it; only the length of the
        // resulting text is summed.
        tree_bytes += KorExtract::dump_page_json(
                          KorExtract::build_page_json(pages[i], static_cast<int>(i), chars, false))
                          .size();
      }
      auto t1 = Clock::now();
      size_t direct_bytes = 0;
      for (size_t i = 0; i < pages.size(); ++i) {
        direct_bytes +=
            KorExtract::page_json_text(pages[i], static_cast<int>(i), chars, false).size();
      }
      auto t2 = Clock::now();
      // Equal total lengths are the check that both writers produced comparable output; on a
      // mismatch the program exits with status 1 before printing any times.
      if (tree_bytes != direct_bytes) {
        std::printf("outputs differ in size\n");
        return 1;
      }
      bytes = direct_bytes;
      // Each writer keeps its fastest of the seven rounds, which damps scheduler and cache noise.
      best_tree = std::min(best_tree, std::chrono::duration<double>(t1 - t0).count());
      best_direct = std::min(best_direct, std::chrono::duration<double>(t2 - t1).count());
    }
    std::printf("chars=%d: %zu pages, %zu bytes; tree+dump %.2f ms, direct %.2f ms, "
                "direct/tree %.3f\n",
                chars ? 1 : 0, pages.size(), bytes, best_tree * 1e3, best_direct * 1e3,
                best_direct / best_tree);
  }
  return 0;
}
