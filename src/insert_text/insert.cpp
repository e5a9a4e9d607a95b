#include "insert_text/insert.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "insert_text/embedded_font.h"
#include "insert_text/font_discovery.h"
#include "insert_text/font_selection.h"
#include "insert_text/page_worker.h"

namespace Korvane {
namespace {

using Clock = std::chrono::system_clock;

constexpr const char* kFallbackNames[2][2] = {{"F_KVRRN", "F_KVRRI"}, {"F_KVRBN", "F_KVRBI"}};

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) /
         1e9;
}

// Bytes outside 0x21..0x7E and PDF delimiters would end or break a name.
std::string clean_postscript_name(std::string name) {
  for (char& ch : name) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x21 || byte > 0x7E ||
        std::string_view("()<>[]{}/%").find(ch) != std::string_view::npos) {
      ch = '-';
    }
  }
  return name;
}

std::string wrapper_stream(int number, char op) {
  return std::to_string(number) + " 0 obj\n<< /Length 3 >>\nstream\n\n" + op +
         "\n\nendstream\nendobj\n";
}

std::string content_object(int number, const std::vector<uint8_t>& data, bool deflated) {
  std::string text = std::to_string(number) + " 0 obj\n<<";
  if (deflated) text += " /Filter /FlateDecode";
  text += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
  text.append(reinterpret_cast<const char*>(data.data()), data.size());
  text += "\nendstream\nendobj\n";
  return text;
}

bool any_text(const PageTaskMap& tasks) {
  for (const auto& [page, list] : tasks) {
    for (const KorInsertTextTask& task : list) {
      if (!task.text.empty()) return true;
    }
  }
  return false;
}

std::string ref(int number) {
  std::string text(1, ' ');
  text += std::to_string(number);
  text += " 0 R ";
  return text;
}

// Inserts the wrapper references into the array that opens at position open (a "[").
bool wrap_array(std::string& text, size_t open, int q, int Q, int added) {
  const size_t close = text.find(']', open);
  if (close == std::string::npos) return false;
  text.insert(close, ref(Q) + std::to_string(added) + " 0 R ");
  text.insert(open + 1, ref(q));
  return true;
}

// Embeds every used slot: five objects each from next_number on; the page resource entries.
std::string embed_used_fonts(int& next_number, KorExtract::ObjectTextMap& added_objects) {
  InsertionFontState& state = insertion_font_state();
  std::string font_resource_text;
  std::set<std::string> base_fonts;
  for_each_font_slot([&](FontSlot& slot, int bold, int italic, size_t k) {
    if (!slot.used) return;
    slot.embed_data = slot.font_data;
    if (slot.embed_face == nullptr) {
      FT_Face face = nullptr;
      if (FT_New_Memory_Face(state.insertion_ft_library, slot.embed_data.data(),
                             static_cast<FT_Long>(slot.embed_data.size()), 0, &face) == 0) {
        slot.embed_face = face;
        slot.embed_font = make_shaping_font(face);
      }
    }
    FT_Face face = slot.embed_face != nullptr ? slot.embed_face : slot.face;
    const char* postscript = FT_Get_Postscript_Name(face);
    const std::string name =
        clean_postscript_name(postscript != nullptr ? std::string(postscript)
                                                    : std::string(kFallbackNames[bold][italic]) +
                                                          "_" + std::to_string(k));
    // Two fonts whose names and tags agree would share one resource name, and one of them
    // would draw with the other's glyphs: the tag moves on until the name is new.
    int s = bold + italic + static_cast<int>(k);
    std::string base_font = subset_tag(s) + "+" + name;
    while (!base_fonts.insert(base_font).second) base_font = subset_tag(++s) + "+" + name;

    const EmbeddedFontObjects embedded =
        write_embedded_font_objects(slot.embed_data, next_number, face, base_font);
    for (const auto& [number, text] : embedded.objects) added_objects[number] = text;
    slot.resource_name = embedded.resource_name;
    font_resource_text += embedded.resource_name + " " + std::to_string(next_number + 4) + " 0 R ";
    next_number += 5;
  });
  return font_resource_text;
}

// Runs the workers and joins them all before any error leaves.
void run_workers(InsertionContext& context, int threads) {
  int count = threads >= 1 ? threads : static_cast<int>(std::thread::hardware_concurrency());
  if (count <= 0) count = 4;
  count = static_cast<int>(std::min<size_t>(static_cast<size_t>(count), context.jobs.size()));
  std::vector<std::thread> workers;
  try {
    for (int t = 0; t < count; ++t) {
      workers.emplace_back([&context] { insert_text_worker(context); });
    }
  } catch (...) {
    context.failed.store(true);
    for (std::thread& worker : workers) worker.join();
    throw;
  }
  for (std::thread& worker : workers) worker.join();
  if (context.error) std::rethrow_exception(context.error);
}

}  // namespace

std::string subset_tag(int s) {
  std::string tag(6, 'A');
  for (int j = 0; j < 6; ++j)
    tag[static_cast<size_t>(j)] = static_cast<char>('A' + (s + 7 * j) % 26);
  return tag;
}

void wrap_page_contents(KorExtract::KorPdfDocument& document, std::string& page_text, int q, int Q,
                        int added, KorExtract::ObjectTextMap& replaced_objects) {
  const size_t key = page_text.find("/Contents");
  if (key == std::string::npos) {
    const size_t close = page_text.rfind(">>");
    if (close != std::string::npos) {
      page_text.insert(close, " /Contents " + std::to_string(added) + " 0 R ");
    }
    return;
  }
  size_t v = key + 9;
  while (v < page_text.size() &&
         std::string_view(" \t\r\n").find(page_text[v]) != std::string_view::npos) {
    ++v;
  }
  if (v >= page_text.size()) return;
  if (page_text[v] == '[') {
    wrap_array(page_text, v, q, Q, added);
    return;
  }
  const size_t r = page_text.find(" R", v);
  if (r == std::string::npos) return;
  const int referenced = std::stoi(page_text.substr(v, r - v));
  const KorExtract::KorPdfObject object = document.read_obj(referenced);
  const size_t first = object.body.find_first_not_of(" \t\r\n\f");
  const size_t last = object.body.find_last_not_of(" \t\r\n\f");
  if (first != std::string::npos && object.body[first] == '[') {
    // An array object: edited in place, the page keeps pointing at it.
    std::string body = object.body.substr(first, last - first + 1);
    if (wrap_array(body, 0, q, Q, added)) {
      replaced_objects[object.num] = std::to_string(object.num) + " " + std::to_string(object.gen) +
                                     " obj\n" + body + "\nendobj\n";
    }
    return;
  }
  page_text.insert(r + 2, ref(Q) + std::to_string(added) + " 0 R ]");
  std::string opening = "[";
  opening += ref(q);
  page_text.insert(v, opening);
}

std::vector<uint8_t> InsertTextToMultiplePages(KorExtract::KorPdfDocument* document,
                                               const PageTaskMap& tasks,
                                               const std::string& fonts_dir,
                                               std::function<void(int, int)> progress,
                                               int threads) {
  if (document == nullptr) return {};
  // Objects of an encrypted file are not decrypted here, so an update would mix clear text
  // into it.
  if (document->encrypted) {
    throw std::runtime_error("cannot insert text into an encrypted document");
  }
  if (tasks.empty()) return {};
  for (const auto& [page, list] : tasks) {
    if (page < 0 || static_cast<size_t>(page) >= document->page_ids.size()) {
      throw std::runtime_error("page_index out of range");
    }
    // A page dictionary written inside its parent's /Kids has no object of its own to replace.
    if (document->page_ids[static_cast<size_t>(page)] < 0) {
      throw std::runtime_error("page " + std::to_string(page) +
                               " is written inside its parent's /Kids and cannot be rewritten");
    }
  }

  const Clock::time_point t0 = Clock::now();
  InsertionFontState& state = insertion_font_state();
  std::unique_lock<std::mutex> font_lock(state.font_mutex);
  if (!resolve_fonts(fonts_dir)) {
    if (any_text(tasks)) {
      throw std::runtime_error("no usable font: no TrueType font found in '" + fonts_dir +
                               "' nor in the built-in font directories");
    }
    return {};
  }

  // Page indexes that name one page object are one page: their boxes are drawn together, and
  // the object is rewritten once instead of once per index.
  PageTaskMap pages;
  std::map<int, int> page_of_object;
  for (const auto& [page, list] : tasks) {
    const auto first =
        page_of_object.emplace(document->page_ids[static_cast<size_t>(page)], page).first;
    std::vector<KorInsertTextTask>& merged = pages[first->second];
    merged.insert(merged.end(), list.begin(), list.end());
  }

  InsertionContext context;
  for (const auto& [page, list] : pages) {
    for (const KorInsertTextTask& task : list) {
      FontSlot* slot = select_font_slot(task, utf8_to_codepoints(task.text));
      context.page_font_slots[page].push_back(slot);
      if (slot != nullptr) slot->used = true;
    }
  }
  const Clock::time_point t1 = Clock::now();

  KorExtract::ObjectTextMap added_objects;
  int next_number = document->get_max_obj_id() + 1;
  context.font_resource_text = embed_used_fonts(next_number, added_objects);
  const Clock::time_point t2 = Clock::now();

  context.jobs.assign(pages.begin(), pages.end());
  context.document = document;
  context.progress = std::move(progress);
  context.page_count = static_cast<int>(context.jobs.size());
  try {
    run_workers(context, threads);
  } catch (...) {
    for_each_font_slot([](FontSlot& slot, int, int, size_t) { slot.reset_call_state(); });
    throw;
  }
  const Clock::time_point t3 = Clock::now();
  for_each_font_slot([](FontSlot& slot, int, int, size_t) { slot.reset_call_state(); });

  const int q = next_number, Q = next_number + 1;
  added_objects[q] = wrapper_stream(q, 'q');
  added_objects[Q] = wrapper_stream(Q, 'Q');
  int k = next_number + 2;
  for (const auto& [page, content] : context.page_contents) {
    const int page_number = document->read_obj(document->page_ids[static_cast<size_t>(page)]).num;
    added_objects[k] = content_object(k, content.bytes, content.deflated);
    std::string& page_text = context.replaced_objects[page_number];
    wrap_page_contents(*document, page_text, q, Q, k, context.replaced_objects);
    ++k;
  }
  const Clock::time_point t4 = Clock::now();

  std::vector<uint8_t> result =
      document->save_incremental_update(context.replaced_objects, added_objects);
  const Clock::time_point t5 = Clock::now();
  std::cout << "Text insertion timing:\n"
            << "  Font Resolve: " << seconds_between(t0, t1) << "s\n"
            << "  Font Subset : " << seconds_between(t1, t2) << "s\n"
            << "  Pages Loop  : " << seconds_between(t2, t3) << "s\n"
            << "  Dict Update : " << seconds_between(t3, t4) << "s\n"
            << "  Save Increm : " << seconds_between(t4, t5) << "s\n";
  // An empty result would hand the caller its unchanged file as if the text were in it.
  if (result.empty()) {
    const std::string reason = document->last_save_error();
    throw std::runtime_error("text insertion could not be saved: " +
                             (reason.empty() ? std::string("the file has no usable "
                                                           "cross-reference section to update")
                                             : reason));
  }
  return result;
}

}  // namespace Korvane
