// Extracts every page of each bench file on one thread with extract_page and with MuPDF's
// structured-text extraction (fz_new_stext_page_from_page), in alternating rounds in this one
// process, and prints the ratio of the best round times. Each round opens the file anew, so
// font and resource work is counted on both sides.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fonts/mupdf_context.h"
#include "extraction_run.h"

namespace {

using bench::Clock;
using bench::seconds_since;


struct MupdfRun {
  const char* path;
  int pages = 0;
  size_t chars = 0;
};

void run_mupdf_body(fz_context* ctx, void* arg) {
  MupdfRun& run = *static_cast<MupdfRun*>(arg);
  // The PDF handler directly, so no document-handler registry is needed.
  fz_document* doc = reinterpret_cast<fz_document*>(pdf_open_document(ctx, run.path));
  fz_try(ctx) {
    run.pages = fz_count_pages(ctx, doc);
    for (int i = 0; i < run.pages; ++i) {
      fz_page* page = fz_load_page(ctx, doc, i);
      fz_stext_page* text = nullptr;
      fz_try(ctx) {
        text = fz_new_stext_page_from_page(ctx, page, nullptr);
        for (fz_stext_block* b = text->first_block; b; b = b->next) {
          if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
          for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
            for (fz_stext_char* c = l->first_char; c; c = c->next) ++run.chars;
          }
        }
      }
      fz_always(ctx) {
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, page);
      }
      fz_catch(ctx) { fz_rethrow(ctx); }
    }
  }
  fz_always(ctx) { fz_drop_document(ctx, doc); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> files = bench::bench_files(argc, argv);
  if (files.empty()) {
    std::printf("no bench corpus\n");
    return 1;
  }
  const int rounds = 3;
  std::vector<std::string> summary;
  for (const std::string& path : files) {
    double best_ours = 1e30, best_mupdf = 1e30;
    int pages_ours = 0;
    size_t chars_ours = 0;
    MupdfRun mupdf{path.c_str()};
    for (int r = 0; r < rounds; ++r) {
      Clock::time_point start = Clock::now();
      chars_ours = bench::extract_every_page(path, pages_ours);
      best_ours = std::min(best_ours, seconds_since(start));
      mupdf.chars = 0;
      start = Clock::now();
      KorExtract::run_mupdf_guarded(run_mupdf_body, &mupdf);
      best_mupdf = std::min(best_mupdf, seconds_since(start));
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::printf("%s: %d pages; ours %.3f s, %zu chars; mupdf %.3f s, %zu chars\n", name.c_str(),
                pages_ours, best_ours, chars_ours, best_mupdf, mupdf.chars);
    char line[256];
    std::snprintf(line, sizeof line, "%s: extract time ratio ours/mupdf: %.3f", name.c_str(),
                  best_ours / best_mupdf);
    summary.push_back(line);
  }
  for (const std::string& line : summary) std::printf("%s\n", line.c_str());
  return 0;
}
