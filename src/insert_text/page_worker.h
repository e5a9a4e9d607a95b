// The page work of one insertion call, shared by its worker threads: per page, the fonts go
// into the page's resources and the page's boxes become one compressed content stream.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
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

struct InsertionContext {
  std::atomic<uint64_t> next_job{0};
  std::vector<std::pair<int, std::vector<KorInsertTextTask>>> jobs;  // ascending page order
  std::mutex document_mutex;
  KorExtract::KorPdfDocument* document = nullptr;
  std::string font_resource_text;
  std::mutex result_mutex;
  KorExtract::ObjectTextMap replaced_objects;
  std::map<int, std::vector<FontSlot*>> page_font_slots;  // read only while workers run
  // The new content stream per page, compressed unless zlib could not start.
  std::map<int, StreamData> page_contents;
  std::map<int, PageObjectText> page_objects;  // page index to its object, /Contents unchanged
  ResourceWalkMemo resource_walks;  // what the pages' resource walks learnt of shared nodes
  std::atomic<int> pages_done{0};
  std::function<void(int, int)> progress;
  int page_count = 0;
  // The first error of any worker; the others then stop taking pages. Under result_mutex.
  std::exception_ptr error;
  std::atomic<bool> failed{false};
};

// Maps the page's top-down space (origin at the top-left corner of the displayed crop box, y
// downwards) to user space: a b c d e f with x' = a x + c y + e, y' = b x + d y + f.
std::array<float, 6> top_down_to_user_matrix(const KorExtract::PageGeometry& geometry);

// The content stream text of one page's boxes; slots holds the chosen slot of each task
// (null: no font). Shapes with shaping_mutex held. Throws std::invalid_argument "box <i>: ..."
// when a number that box would write is not finite.
std::string page_content_text(const std::vector<KorInsertTextTask>& tasks,
                              const std::vector<FontSlot*>& slots,
                              const std::array<float, 6>& matrix);

// Takes pages from the context until none is left. Never throws: an error is kept in the
// context for the driver.
void insert_text_worker(InsertionContext& context);

}  // namespace Korvane
