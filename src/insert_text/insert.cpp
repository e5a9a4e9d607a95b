#include "insert_text/insert.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <iostream>
#include <locale>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <string_view>

#include "insert_text/box_checks.h"
#include "insert_text/embedded_font.h"
#include "insert_text/font_discovery.h"
#include "insert_text/font_selection.h"
#include "insert_text/page_worker.h"
#include "pdf/byte_classes.h"
#include "pdf/dict_text.h"
#include "pdf/pdf_values.h"
#include "pdf/limits.h"
#include "pdf/page_content_writer.h"
#include "pdf/page_workers.h"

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

// A stream of count lines each holding op alone.
std::string wrapper_stream(int number, char op, size_t count = 1) {
  std::string data = "\n";
  for (size_t i = 0; i < count; ++i) (data += op) += '\n';
  return std::to_string(number) + " 0 obj\n<< /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

std::string content_object(int number, const std::vector<uint8_t>& data, bool deflated) {
  std::string text;
  // Sized once: a long text's stream is megabytes, and growing past it copied it all again.
  text.reserve(data.size() + 96);
  text += std::to_string(number) + " 0 obj\n<<";
  if (deflated) text += " /Filter /FlateDecode";
  text += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
  text.append(reinterpret_cast<const char*>(data.data()), data.size());
  text += "\nendstream\nendobj\n";
  return text;
}

std::string box_label(int page, size_t box) {
  return "page " + std::to_string(page) + ", box " + std::to_string(box);
}

bool any_text(const PageTaskMap& tasks) {
  for (const auto& [page, list] : tasks) {
    for (const KorInsertTextTask& task : list) {
      if (!task.text.empty()) return true;
    }
  }
  return false;
}

std::string ref(int number) { return std::to_string(number) + " 0 R"; }

// The references of the array value of text, joined by spaces; none when it holds no
// reference. Other elements (null, names, numbers, strings) name no content, and kept beside
// the new streams they made other readers drop the whole array. An error when the array never
// closes.
std::optional<std::string> array_references(const std::string& text,
                                            const KorExtract::PdfValue& array) {
  if (!array.closed) throw std::runtime_error("its /Contents array is not closed");
  std::optional<std::string> references;
  KorExtract::for_each_array_item(text, array, [&](const KorExtract::PdfValue& item) {
    if (item.kind == KorExtract::PdfValueKind::kReference && item.ref_num > 0) {
      references = (references ? *references + " " : std::string()) +
                   std::to_string(item.ref_num) + " " + std::to_string(item.ref_gen) + " R";
    }
    return true;
  });
  return references;
}

// A font the call embeds: its slot, the number of the first of its five objects, its BaseFont.
struct NamedFont {
  FontSlot* slot = nullptr;
  int first_number = 0;
  std::string base_font;
};

// Names every used slot and numbers its objects from next_number on; each font and its slot go
// to context.fonts and context.font_slots, which is all the page workers need of it.
std::vector<NamedFont> name_used_fonts(int& next_number, InsertionContext& context) {
  InsertionFontState& state = insertion_font_state();
  std::set<std::string> base_fonts;
  std::vector<NamedFont> fonts;
  for_each_font_slot([&](FontSlot& slot, int bold, int italic, size_t k) {
    if (!slot.used) return;
    // A font embedded by an earlier call has its parts kept. The first call reads them from a
    // face of its own, so that they can be made while the page workers shape with the slot's.
    if (!slot.embedded_parts) {
      slot.embed_data = slot.font_data;
      FT_Face face = nullptr;
      if (FT_New_Memory_Face(state.insertion_ft_library, slot.embed_data.data(),
                             static_cast<FT_Long>(slot.embed_data.size()), 0, &face) == 0) {
        slot.embed_face = face;
      } else {
        // No face of its own: the parts come from the slot's, before any worker shapes.
        slot.embedded_parts = std::make_shared<const EmbeddedFontParts>(
            make_embedded_font_parts(slot.embed_data, slot.face));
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

    slot.resource_name = "/" + base_font;
    context.fonts.push_back(PageFont{slot.resource_name, next_number + 4});
    context.font_slots.push_back(&slot);
    fonts.push_back(NamedFont{&slot, next_number, base_font});
    next_number += 5;
  });
  return fonts;
}

// The five objects of each named font, into added_objects; a font's parts are made first where
// no call made them before.
void write_font_objects(const std::vector<NamedFont>& fonts,
                        KorExtract::ObjectTextMap& added_objects) {
  for (const NamedFont& font : fonts) {
    FontSlot& slot = *font.slot;
    if (!slot.embedded_parts) {
      slot.embedded_parts = std::make_shared<const EmbeddedFontParts>(
          make_embedded_font_parts(slot.embed_data, slot.embed_face));
    }
    EmbeddedFontObjects embedded =
        write_embedded_font_objects(*slot.embedded_parts, font.first_number, font.base_font);
    for (auto& [number, text] : embedded.objects) added_objects[number] = std::move(text);
  }
}

struct CallStateReset {
  CallStateReset() = default;
  CallStateReset(const CallStateReset&) = delete;
  CallStateReset& operator=(const CallStateReset&) = delete;
  ~CallStateReset() {
    for_each_font_slot([](FontSlot& slot, int, int, size_t) { slot.reset_call_state(); });
  }
};

// Every job's page, in job order, on `threads` workers (the hardware's count when below 1);
// the first error is thrown once all of them have been joined, and no page starts after it.
std::vector<std::optional<PageOutput>> run_page_work(InsertionContext& context, int threads) {
  const int jobs = static_cast<int>(context.jobs.size());
  const int count = threads >= 1 ? std::min(threads, jobs) : KorExtract::worker_thread_count(jobs);
  auto job = [&context](int i) { return insert_text_page(context, static_cast<size_t>(i)); };
  // One worker runs on the calling thread: a thread started for a single page costs more than
  // the page on a busy machine.
  if (count <= 1) {
    std::vector<std::optional<PageOutput>> outputs;
    outputs.reserve(context.jobs.size());
    for (int i = 0; i < jobs; ++i) outputs.push_back(job(i));
    return outputs;
  }
  return KorExtract::run_page_jobs(jobs, job, count);
}

}  // namespace

std::string subset_tag(int s) {
  std::string tag(6, 'A');
  for (int j = 0; j < 6; ++j)
    tag[static_cast<size_t>(j)] = static_cast<char>('A' + (s + 7 * j) % 26);
  return tag;
}

std::string wrap_page_contents(KorExtract::KorPdfDocument& document,
                              const std::string& given_dict, int q, int Q, int added) {
  using KorExtract::PdfValue;
  using KorExtract::PdfValueKind;
  // Readers take the last of a repeated /Contents: the earlier ones go.
  const std::string page_dict = KorExtract::keep_last_entry(given_dict, "/Contents");
  const PdfValue whole = KorExtract::read_pdf_value(page_dict, 0);
  if (whole.kind != PdfValueKind::kDict || !whole.closed) {
    throw std::runtime_error("its dictionary cannot be read");
  }
  const std::optional<KorExtract::PdfDictEntry> entry =
      KorExtract::find_dict_entry(page_dict, "/Contents");
  if (!entry) return KorExtract::insert_contents_ref(page_dict, ref(added));
  const PdfValue& value = entry->value;
  if (!value.found()) throw std::runtime_error("its /Contents entry cannot be read");
  // What the page draws today, as the elements of the new array; none when the value names
  // no content (null, a name, a number).
  std::optional<std::string> old;
  if (value.kind == PdfValueKind::kArray) {
    old = array_references(page_dict, value);
  } else if (value.kind == PdfValueKind::kReference && value.ref_num > 0) {
    old = std::to_string(value.ref_num) + " " + std::to_string(value.ref_gen) + " R";
    // An array object is copied into the page's own array: a page that shares it keeps
    // its own content, and two pages never edit one object.
    const KorExtract::KorPdfObject object = document.read_obj(value.ref_num);
    if (!object.has_stream) {
      const PdfValue array = KorExtract::read_pdf_value(object.body, 0);
      if (array.kind == PdfValueKind::kArray) old = array_references(object.body, array);
    }
  }
  std::string value_text = ref(added);
  if (old) value_text = "[ " + ref(q) + " " + *old + " " + ref(Q) + " " + ref(added) + " ]";
  std::string out = page_dict.substr(0, value.begin);
  if (value.begin == entry->key_end) out += ' ';  // "/Contents[...]": keep the key whole
  out += value_text;
  out.append(page_dict, value.end, std::string::npos);
  return out;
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
    if (page < 0 || static_cast<size_t>(page) >= document->count_pages()) {
      throw std::runtime_error("page_index out of range");
    }
    // Pages found without a page tree are content streams: there is no page dictionary to
    // point at new content.
    if (document->page_ids.empty()) {
      throw std::runtime_error("page " + std::to_string(page) +
                               " cannot be written: the document has no readable page tree, "
                               "its pages are content streams found without one");
    }
    // A page dictionary written inside its parent's /Kids has no object of its own to replace.
    if (document->page_ids[static_cast<size_t>(page)] < 0) {
      throw std::runtime_error("page " + std::to_string(page) +
                               " is written inside its parent's /Kids and cannot be rewritten");
    }
  }

  // Numbers that would not stay finite refuse the call before any work.
  for (const auto& [page, list] : tasks) {
    for (size_t i = 0; i < list.size(); ++i) {
      check_box_numbers(list[i], box_label(page, i));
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
  // The fonts' state of this call goes when the call ends, also by an error.
  const CallStateReset reset_call_state;

  // Page indexes that name one page object are one page: their boxes are drawn together, and
  // the object is rewritten once instead of once per index.
  PageTaskMap pages;
  std::map<int, std::vector<std::string>> labels;  // each merged box as the caller named it
  std::map<int, int> page_of_object;
  for (const auto& [page, list] : tasks) {
    const auto first =
        page_of_object.emplace(document->page_ids[static_cast<size_t>(page)], page).first;
    std::vector<KorInsertTextTask>& merged = pages[first->second];
    merged.insert(merged.end(), list.begin(), list.end());
    for (size_t i = 0; i < list.size(); ++i) {
      labels[first->second].push_back(box_label(page, i));
    }
  }

  // A box with text that no font can draw whole refuses the call: leaving it out would report
  // success for text that is not there.
  InsertionContext context;
  for (const auto& [page, list] : pages) {
    for (size_t i = 0; i < list.size(); ++i) {
      const KorInsertTextTask& task = list[i];
      const std::vector<uint32_t> codepoints = distinct_codepoints(task.text);
      FontSlot* slot = select_font_slot(task, codepoints);
      if (slot == nullptr && !codepoints.empty()) {
        throw std::invalid_argument(
            uncovered_message(labels[page][i], uncovered_codepoints(codepoints)));
      }
      context.page_font_slots[page].push_back(slot);
      if (slot != nullptr) slot->used = true;
    }
  }
  const Clock::time_point t1 = Clock::now();

  KorExtract::ObjectTextMap added_objects;
  // Past the largest number readers accept the writer refuses the update with its reason; the
  // count stops there, so that numbering the new objects never overflows.
  int next_number = static_cast<int>(std::min<long long>(
      KorExtract::first_new_object_number(*document), KorExtract::limits::kMaxObjectNumber + 1LL));
  const std::vector<NamedFont> fonts = name_used_fonts(next_number, context);
  const Clock::time_point t2 = Clock::now();

  context.jobs.assign(pages.begin(), pages.end());
  context.document = document;
  context.progress = std::move(progress);
  context.page_count = static_cast<int>(context.jobs.size());
  std::vector<std::optional<PageOutput>> outputs;
  // Making a font's parts (its program compressed, every glyph measured) is most of a first
  // call's serial work: the pages are done meanwhile, on a thread of their own. On freeculture
  // (352 pages, one box each) the parts take 2.2e8 instructions and the longest page worker
  // 0.6e8, which no longer add up (callgrind).
  std::thread page_thread;
  std::exception_ptr page_error;
  if (std::any_of(fonts.begin(), fonts.end(),
                  [](const NamedFont& font) { return !font.slot->embedded_parts; })) {
    try {
      page_thread = std::thread([&] {
        try {
          outputs = run_page_work(context, threads);
        } catch (...) {
          page_error = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread to spare: the pages follow the fonts.
    }
  }
  std::exception_ptr font_error;
  try {
    write_font_objects(fonts, added_objects);
  } catch (...) {
    font_error = std::current_exception();
  }
  if (page_thread.joinable()) {
    page_thread.join();
  } else if (!font_error) {
    outputs = run_page_work(context, threads);
  }
  // A font's error first, as when the fonts were written before any page.
  if (font_error) std::rethrow_exception(font_error);
  if (page_error) std::rethrow_exception(page_error);
  const Clock::time_point t3 = Clock::now();

  const int q = next_number, Q = next_number + 1;
  added_objects[q] = wrapper_stream(q, 'q');
  added_objects[Q] = wrapper_stream(Q, 'Q');
  int k = next_number + 2;
  // A page whose content restores states it never saved opens one more q for each in front
  // of it, so that the wrapper's own q is still there for the Q before the new text. Those
  // wrappers, one per count, follow the pages' streams.
  const auto written = std::count_if(outputs.begin(), outputs.end(),
                                     [](const auto& output) { return output.has_value(); });
  int next_wrapper = k + static_cast<int>(written);
  std::map<size_t, int> q_wrappers = {{0, q}};
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (!outputs[i]) continue;
    const int page = context.jobs[i].first;
    const PageObjectText& page_object = outputs[i]->object;
    const StreamData& content = outputs[i]->content;
    added_objects[k] = content_object(k, content.bytes, content.deflated);
    const size_t unmatched = outputs[i]->unmatched_restores;
    const auto [wrapper, is_new] = q_wrappers.emplace(unmatched, next_wrapper);
    if (is_new) {
      added_objects[next_wrapper] = wrapper_stream(next_wrapper, 'q', 1 + unmatched);
      ++next_wrapper;
    }
    std::string dict;
    try {
      dict = wrap_page_contents(*document, page_object.dict, wrapper->second, Q, k);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("page " + std::to_string(page) + ": " + e.what());
    }
    context.replaced_objects[page_object.num] = std::to_string(page_object.num) + " " +
                                                std::to_string(page_object.gen) + " obj\n" +
                                                dict + "\nendobj\n";
    ++k;
  }
  const Clock::time_point t4 = Clock::now();

  std::vector<uint8_t> result =
      document->save_incremental_update(context.replaced_objects, added_objects);
  const Clock::time_point t5 = Clock::now();
  // Written in one piece: where standard output is unbuffered (PYTHONUNBUFFERED), each part
  // was a system call of its own, and the thirteen of them took 0.7 to 1 ms a call, half of
  // one box on a small file (median over the real corpus, a busy machine).
  std::ostringstream report;
  report.imbue(std::locale::classic());
  report << "Text insertion timing:\n"
         << "  Font Resolve: " << seconds_between(t0, t1) << "s\n"
         << "  Font Subset : " << seconds_between(t1, t2) << "s\n"
         << "  Pages Loop  : " << seconds_between(t2, t3) << "s\n"
         << "  Dict Update : " << seconds_between(t3, t4) << "s\n"
         << "  Save Increm : " << seconds_between(t4, t5) << "s\n";
  std::cout << report.str();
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
