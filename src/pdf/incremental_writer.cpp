#include "pdf/incremental_writer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>

#include "pdf/dict_text.h"
#include "pdf/dict_walk.h"
#include "pdf/document.h"
#include "pdf/number_readers.h"
#include "pdf/object_headers.h"

namespace KorExtract {

namespace {

std::string_view bytes_view(const uint8_t* data, size_t size) {
  return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

void append_decimal(std::string& out, unsigned long long value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// The text between the outer delimiters of the dictionary that opens at pos ("<<"), counting
// nested "<<" / ">>" pairs; nothing when the text ends before it closes.
std::optional<std::string_view> dictionary_inner_text(std::string_view text, size_t pos) {
  const size_t end = dict_end_at(text, pos);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(pos + 2, end - 2 - (pos + 2));
}

// Where the value of the old trailer's own entry key begins: the dictionary's entries are
// walked, so that a key inside a nested dictionary (a direct /Info holding "/ID") is not taken.
size_t trailer_value_at(const std::string& dict, std::string_view key) {
  bool walked = false;
  size_t at = find_top_level_key(dict, key, walked);
  if (!walked) at = find_key_with_boundary(dict, std::string(key));
  if (at == std::string::npos) return at;
  return skip_text_space(dict, at + key.size());
}

// Copies " /ID [...]" and " /Info ..." from an old trailer dictionary's inner text. /Info is
// a reference or a direct dictionary, each copied whole and once.
void copy_id_and_info(std::string_view inner, std::string& out) {
  const std::string d = "<<" + std::string(inner) + ">>";
  const size_t id = trailer_value_at(d, "/ID");
  if (id < d.size() && d[id] == '[') {
    // Balanced, strings skipped: a binary /ID string may hold "]".
    const size_t end = array_end_at(d, id);
    if (end != std::string::npos && end < d.size()) {
      out += " /ID ";
      out.append(d, id, end - id);
    }
  }
  const size_t info = trailer_value_at(d, "/Info");
  if (info >= d.size()) return;
  if (d.compare(info, 2, "<<") == 0) {
    const size_t end = dict_end_at(d, info);
    // The trailer's own closing ">>" is not the direct dictionary's.
    if (end != std::string::npos && end < d.size()) {
      out += " /Info ";
      out.append(d, info, end - info);
    }
    return;
  }
  int num = 0, gen = 0;
  if (!kv_parse_obj_ref_bounded(d.data() + info, d.data() + d.size(), num, gen)) return;
  out += " /Info " + std::to_string(num) + " " + std::to_string(gen) + " R";
}

// The inner text of the trailer dictionary of the section at prev (the stream dictionary when
// the section is a cross-reference stream); classic tells which.
std::optional<std::string_view> previous_trailer_text(std::string_view text, uint64_t prev,
                                                      bool& classic) {
  classic = false;
  if (prev >= text.size()) return std::nullopt;
  const size_t q = skip_text_space(text, static_cast<size_t>(prev));
  classic = text.size() - q >= 4 && text.compare(q, 4, "xref") == 0;
  size_t dict = q;
  if (classic) {
    dict = text.find("trailer", q);
    if (dict == std::string_view::npos) return std::nullopt;
  }
  dict = text.find("<<", dict);
  if (dict == std::string_view::npos) return std::nullopt;
  return dictionary_inner_text(text, dict);
}

}  // namespace

int header_generation(std::string_view text, int num) {
  int header_num = 0, gen = 0;
  const char* begin = text.data();
  const size_t kw = text.find("obj");
  if (kw == std::string_view::npos) return 0;
  if (!kv_parse_obj_header_bounded(begin, begin + kw + 3, header_num, gen) || header_num != num)
    return 0;
  return gen;
}

bool update_reopens(const std::vector<uint8_t>& bytes, size_t expected_pages) {
  return KorPdfDocument::open_from_memory(bytes)->count_pages() == expected_pages;
}

std::optional<uint64_t> find_previous_xref_offset(const uint8_t* data, size_t size) {
  std::string_view text = bytes_view(data, size);
  static constexpr std::string_view kKeyword = "startxref";
  if (text.size() < kKeyword.size()) return std::nullopt;
  size_t from = text.size() - kKeyword.size();
  while (true) {
    size_t hit = text.rfind(kKeyword, from);
    if (hit == std::string_view::npos) return std::nullopt;
    const size_t p = skip_text_space(text, hit + kKeyword.size());
    const char* start = text.data() + p;
    const char* end = start;
    long value = kv_strtol_bounded(start, text.data() + text.size(), &end);
    if (end != start && value >= 0) return static_cast<uint64_t>(value);
    if (hit == 0) return std::nullopt;
    from = hit - 1;
  }
}

bool index_needs_full_listing(KorPdfDocument& doc) {
  if (doc.xref_damaged) return true;
  for (const auto& [num, offset] : doc.xref_offsets) {
    if (!object_header_at(doc.data, doc.size, offset, num)) return true;
  }
  return false;
}

bool previous_section_readable(const uint8_t* data, size_t size, uint64_t offset) {
  if (offset >= size) return false;
  size_t q = static_cast<size_t>(offset);
  while (q < size && is_text_space(data[q])) ++q;
  if (size - q >= 4 && std::memcmp(data + q, "xref", 4) == 0) return true;
  int num = 0;
  int gen = 0;
  const char* text = reinterpret_cast<const char*>(data);
  return kv_parse_obj_header_bounded(text + q, text + size, num, gen);
}

bool append_xref_section(std::vector<uint8_t>& out, std::vector<XrefEntry> entries) {
  for (const auto& e : entries) {
    if (e.num < 1 || e.offset > kMaxClassicXrefOffset || e.gen < 0 || e.gen > 65535) return false;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const XrefEntry& a, const XrefEntry& b) { return a.num < b.num; });
  std::string text = "xref\n";
  text.reserve(16 + entries.size() * 20 + 32);
  size_t i = 0;
  while (i < entries.size()) {
    size_t j = i + 1;
    while (j < entries.size() && static_cast<int64_t>(entries[j].num) ==
                                     static_cast<int64_t>(entries[j - 1].num) + 1) {
      ++j;
    }
    append_decimal(text, static_cast<unsigned long long>(entries[i].num));
    text += ' ';
    append_decimal(text, j - i);
    text += '\n';
    for (size_t k = i; k < j; ++k) {
      char digits[24];
      auto res = std::to_chars(digits, digits + sizeof digits, entries[k].offset);
      size_t n = static_cast<size_t>(res.ptr - digits);
      text.append(10 - n, '0');
      text.append(digits, n);
      text += ' ';
      res = std::to_chars(digits, digits + sizeof digits, entries[k].gen);
      n = static_cast<size_t>(res.ptr - digits);
      text.append(5 - n, '0');
      text.append(digits, n);
      text += " n \n";
    }
    i = j;
  }
  out.insert(out.end(), text.begin(), text.end());
  return true;
}

IncrementalUpdateBuilder::IncrementalUpdateBuilder(const uint8_t* data, size_t size,
                                                   size_t extra_capacity) {
  out_.reserve(size + 1 + extra_capacity);
  if (size > 0) out_.insert(out_.end(), data, data + size);
  if (size > 0 && data[size - 1] != '\n' && data[size - 1] != '\r') out_.push_back('\n');
}

void IncrementalUpdateBuilder::begin_object(int num, int gen) {
  entries_.push_back({num, static_cast<uint64_t>(out_.size()), gen});
}

void IncrementalUpdateBuilder::list_unwritten(KorPdfDocument& doc) {
  std::vector<int> written;
  written.reserve(entries_.size());
  for (const auto& e : entries_) written.push_back(e.num);
  std::sort(written.begin(), written.end());
  auto list = [&](int num, uint64_t offset) {
    if (offset >= doc.size) return;
    const size_t at = static_cast<size_t>(offset);
    const size_t window = std::min<size_t>(doc.size - at, 160);
    const std::string_view header(reinterpret_cast<const char*>(doc.data) + at, window);
    entries_.push_back({num, offset, header_generation(header, num)});
  };
  for (const auto& entry : doc.xref_offsets) {
    const int num = entry.first;
    if (num < 1 || std::binary_search(written.begin(), written.end(), num)) continue;
    const std::optional<uint64_t> offset = doc.object_offset(num);
    if (offset) list(num, *offset);
  }
  // Objects no section lists, which opening finds by their headers (and so does every reader
  // that mends the file).
  std::vector<int> packed;
  {
    std::lock_guard<std::recursive_mutex> lock(doc.objstm_mutex);
    packed.reserve(doc.objstm_entries.size());
    for (const auto& entry : doc.objstm_entries) packed.push_back(entry.first);
  }
  for (const auto& [num, offset] : doc.header_scan()) {
    if (num < 1 || doc.xref_offsets.contains(num) ||
        std::binary_search(written.begin(), written.end(), num) ||
        std::binary_search(packed.begin(), packed.end(), num)) {
      continue;
    }
    list(num, offset);
  }
}

void IncrementalUpdateBuilder::append(std::string_view text) {
  out_.insert(out_.end(), text.begin(), text.end());
}

void IncrementalUpdateBuilder::append(const std::vector<uint8_t>& bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void IncrementalUpdateBuilder::append_number(long long value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.insert(out_.end(), buf, res.ptr);
}

std::vector<uint8_t> IncrementalUpdateBuilder::finish(long long size_entry, int root,
                                                      uint64_t prev,
                                                      std::string_view further_entries) {
  // /Size is one above the highest number written; a number past INT_MAX would not be read
  // back by the object index (nor by most readers).
  if (size_entry < 1 || size_entry > static_cast<long long>(INT_MAX)) return {};
  uint64_t section = out_.size();
  if (!append_xref_section(out_, entries_)) return {};
  std::string trailer = "trailer\n<< /Size ";
  append_decimal(trailer, static_cast<unsigned long long>(size_entry));
  trailer += " /Root ";
  trailer += std::to_string(root);
  trailer += " 0 R /Prev ";
  append_decimal(trailer, prev);
  trailer.append(further_entries);
  trailer += " >>\nstartxref\n";
  append_decimal(trailer, section);
  trailer += "\n%%EOF\n";
  append(trailer);
  return std::move(out_);
}

std::string further_trailer_entries(const uint8_t* data, size_t size, uint64_t prev) {
  std::string out;
  bool classic = false;
  const std::optional<std::string_view> dict =
      previous_trailer_text(bytes_view(data, size), prev, classic);
  if (dict) copy_id_and_info(*dict, out);
  // A classic section may name an /XRefStm in its trailer, but the new section chains to the
  // classic one, whose own trailer still points at that stream.
  if (!classic && prev < size) {
    out += " /XRefStm ";
    append_decimal(out, prev);
  }
  return out;
}

long long previous_trailer_size(const uint8_t* data, size_t size, uint64_t prev) {
  bool classic = false;
  const std::optional<std::string_view> dict =
      previous_trailer_text(bytes_view(data, size), prev, classic);
  if (!dict) return 0;
  return std::max(0, find_int_after_key(std::string(*dict), "/Size", 0));
}

int KorPdfDocument::get_max_obj_id() {
  build_objstm_index();
  int highest = std::max(0, root_id);
  if (!xref_offsets.empty()) highest = std::max(highest, xref_offsets.rbegin()->first);
  {
    std::lock_guard<std::recursive_mutex> lock(objstm_mutex);
    if (!objstm_entries.empty()) highest = std::max(highest, objstm_entries.rbegin()->first);
  }
  for (int id : page_ids) highest = std::max(highest, id);
  highest = std::max(highest, highest_structure_number);
  // Objects that no section lists are still found by their headers, here and by every reader
  // that mends the file: no new number may be one of those.
  const ObjectOffsets& headers = header_scan();
  if (!headers.empty()) highest = std::max(highest, headers.rbegin()->first);
  return highest;
}

std::vector<uint8_t> KorPdfDocument::save_incremental_update(const ObjectTextMap& replaced,
                                                             const ObjectTextMap& added) {
  set_save_error("");
  if (size == 0 || (replaced.empty() && added.empty())) return {};
  if (encrypted) {
    set_save_error(kEncryptedSaveError);
    return {};
  }
  const int root = root_id;
  std::optional<uint64_t> prev = find_previous_xref_offset(data, size);
  if (!prev || root < 1) return {};
  // Object 0 heads the free list and negative numbers do not exist: an entry for either would
  // make the section unreadable.
  if ((!replaced.empty() && replaced.begin()->first < 1) ||
      (!added.empty() && added.begin()->first < 1)) {
    return {};
  }

  long long highest = get_max_obj_id();
  if (!added.empty()) highest = std::max<long long>(highest, added.rbegin()->first);
  const long long size_entry = std::max(highest + 1, previous_trailer_size(data, size, *prev));
  const std::string further = further_trailer_entries(data, size, *prev);
  // Room for the whole update, so that the copy of the file is never moved: per object its
  // text, a line end, its entry and at worst a subsection line of its own; then the trailer.
  size_t extra = 512 + further.size();
  for (const auto* map : {&replaced, &added}) {
    for (const auto& [num, text] : *map) extra += text.size() + 1 + 20 + 24;
  }

  auto build = [&](bool list_all) {
    IncrementalUpdateBuilder builder(data, size, extra);
    for (const auto* map : {&replaced, &added}) {
      for (const auto& [num, text] : *map) {
        builder.begin_object(num, header_generation(text, num));
        builder.append(text);
        if (!text.empty() && text.back() != '\n') builder.append("\n");
      }
    }
    if (list_all) builder.list_unwritten(*this);
    return builder.finish(size_entry, root, *prev, further);
  };
  return build_readable_update(
      *this, build, previous_section_readable(data, size, *prev) && !index_needs_full_listing(*this));
}

void KorPdfDocument::set_save_error(const std::string& reason) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  save_error = reason;
}

std::string KorPdfDocument::last_save_error() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return save_error;
}

std::vector<uint8_t> build_readable_update(
    KorPdfDocument& doc, const std::function<std::vector<uint8_t>(bool list_all)>& build,
    bool previous_readable) {
  const size_t pages = doc.count_pages();
  for (bool list_all : {!previous_readable, true}) {
    std::vector<uint8_t> out = build(list_all);
    if (out.empty()) return out;
    if (update_reopens(out, pages)) return out;
    if (list_all) break;
  }
  doc.set_save_error(kUnreadableSaveError);
  return {};
}

}  // namespace KorExtract
