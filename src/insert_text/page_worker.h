// The page work of one insertion call, shared by its worker threads: per page, the fonts go
// into the page's resources and the page's boxes become one compressed content stream.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fonts/page_geometry.h"
#include "insert_text/embedded_font.h"
#include "insert_text/font_slot.h"
#include "insert_text/page_font_resources.h"
#include "insert_text/text_tasks.h"
#include "pdf/document.h"

namespace Korvane {

// A page object as the worker leaves it: its dictionary with the call's fonts reachable.
struct PageObjectText {
  int num = 0;
  int gen = 0;
  std::string dict;
};

// A page as its job leaves it: its object, its new content stream (compressed unless zlib could
// not start), and the Q operators of its old content that find nothing saved, each of which
// needs a q of its own in front of that content.
struct PageOutput {
  PageObjectText object;  // /Contents unchanged
  StreamData content;
  size_t unmatched_restores = 0;
};

struct InsertionContext {
  std::vector<std::pair<int, std::vector<KorInsertTextTask>>> jobs;  // ascending page order
  std::mutex document_mutex;
  KorExtract::KorPdfDocument* document = nullptr;
  std::vector<PageFont> fonts;                // every font the call embeds
  std::vector<const FontSlot*> font_slots;    // the slot of each of fonts
  std::mutex result_mutex;
  KorExtract::ObjectTextMap replaced_objects;
  std::map<int, std::vector<FontSlot*>> page_font_slots;  // read only while workers run
  ResourceWalkMemo resource_walks;  // what the pages' resource walks learnt of shared nodes
  std::atomic<int> pages_done{0};
  std::function<void(int, int)> progress;
  int page_count = 0;
};

// Maps the page's top-down space (origin at the top-left corner of the visible box as the page
// is shown, y downwards: the space of page_rect and of every page output) to user space:
// a b c d e f with x' = a x + c y + e, y' = b x + d y + f.
std::array<float, 6> top_down_to_user_matrix(const KorExtract::PageGeometry& geometry);

// The content stream text of one page's boxes; slots holds the chosen slot of each task
// (null: no font) and names the resource name its font has on the page. On a page shown
// turned, the boxes are drawn in user space turned with it (one cm), so that their text reads
// upright as shown. Shapes with shaping_mutex held. Throws std::invalid_argument
// "box <i>: ..." when a number that box would write is not finite.
std::string page_content_text(const std::vector<KorInsertTextTask>& tasks,
                              const std::vector<FontSlot*>& slots,
                              const std::vector<std::string>& names,
                              const std::array<float, 6>& matrix);

// The page of context.jobs[job] written; none for a page the document does not list. Throws
// what the page's work throws, std::runtime_error "page <n>: ..." for a page whose content cannot
// be read, or read past by every reader (old_content_closing.h), or whose resources cannot be
// read; the driver runs the jobs on the page workers.
std::optional<PageOutput> insert_text_page(InsertionContext& context, size_t job);

}  // namespace Korvane
