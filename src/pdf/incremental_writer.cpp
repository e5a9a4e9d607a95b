#include "pdf/incremental_writer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <mutex>
#include <optional>

#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/object_headers.h"
#include "pdf/pdf_values.h"
#include "pdf/update_check.h"

namespace KorExtract {

namespace {

// The generation of the header of object num at offset; 0 when none stands there.
int generation_at(const KorPdfDocument& doc, int num, uint64_t offset) {
  if (offset >= doc.size) return 0;
  return header_generation(
      std::string_view(reinterpret_cast<const char*>(doc.data), doc.size).substr(offset), num);
}

// Whether the span numbers after the lowest an update writes may be listed as one run: not
// far more than the objects the index holds (limits.h).
bool one_run_fits(KorPdfDocument& doc, long long span, size_t written) {
  size_t indexed = doc.xref_offsets.size() + written;
  {
    std::lock_guard<std::recursive_mutex> lock(doc.objstm_mutex);
    indexed += doc.objstm_entries.size();
  }
  return span >= 0 && static_cast<unsigned long long>(span) <=
                          indexed * limits::kUpdateRunEntriesPerObject +
                              limits::kUpdateRunEntriesFloor;
}

}  // namespace

int header_generation(std::string_view text, int num) {
  const std::optional<ObjectHeader> header = read_object_header(text, 0);
  return header && header->num == num ? header->gen : 0;
}

int object_generation(KorPdfDocument& doc, int num) {
  const std::optional<uint64_t> offset = doc.object_offset(num);
  return offset ? generation_at(doc, num, *offset) : 0;
}

bool replaces_packed(KorPdfDocument& doc, const UpdateTrailer& trailer, int num) {
  if (!trailer.pack_replaced) return false;
  {
    std::lock_guard<std::recursive_mutex> lock(doc.objstm_mutex);
    if (!doc.objstm_entries.count(num)) return false;
  }
  return !doc.object_offset(num);
}

std::optional<std::string_view> packable_value(std::string_view text, int num) {
  const std::optional<ObjectHeader> header = read_object_header(text, 0);
  if (!header || header->num != num || header->gen != 0) return std::nullopt;
  std::string_view value = text.substr(header->obj_begin + 3);
  const size_t end = value.rfind("endobj");
  if (end == std::string_view::npos) return std::nullopt;
  value = value.substr(0, end);
  // A stream cannot stand in an object stream: its data follows the value, so the text is not
  // one value; neither is a damaged one, which is left standing alone as the file had it.
  if (!reads_as_one_value(value)) return std::nullopt;
  return value;
}

bool new_numbers_fit(KorPdfDocument& doc, long long highest) {
  if (highest <= limits::kMaxObjectNumber) return true;
  doc.set_save_error("the update would number an object " + std::to_string(highest) +
                     ", past " + std::to_string(limits::kMaxObjectNumber) +
                     ", the largest object number that PDF readers accept");
  return false;
}

bool index_needs_full_listing(KorPdfDocument& doc) {
  if (doc.xref_damaged) return true;
  for (const auto& [num, offset] : doc.xref_offsets) {
    if (!object_header_at(doc.data, doc.size, offset, num)) return true;
  }
  return false;
}

IncrementalUpdateBuilder::IncrementalUpdateBuilder(const KorPdfDocument& doc,
                                                   size_t extra_capacity)
    : offset_base_(doc.offset_base) {
  const uint8_t* data = doc.data;
  const size_t size = data == nullptr ? 0 : doc.size;
  out_.reserve(size + 1 + extra_capacity);
  if (size > 0) out_.insert(out_.end(), data, data + size);
  if (size > 0 && data[size - 1] != '\n' && data[size - 1] != '\r') out_.push_back('\n');
}

void IncrementalUpdateBuilder::begin_object(int num, int gen) {
  entries_.push_back({num, static_cast<uint64_t>(out_.size()), gen});
}

void IncrementalUpdateBuilder::list_unwritten(KorPdfDocument& doc, bool packed) {
  std::vector<int> written;
  written.reserve(entries_.size());
  for (const auto& e : entries_) written.push_back(e.num);
  std::sort(written.begin(), written.end());
  auto list = [&](int num, uint64_t offset) {
    if (offset < doc.size) entries_.push_back({num, offset, generation_at(doc, num, offset)});
  };
  for (const auto& entry : doc.xref_offsets) {
    const int num = entry.first;
    if (num < 1 || std::binary_search(written.begin(), written.end(), num)) continue;
    const std::optional<uint64_t> offset = doc.object_offset(num);
    if (offset) list(num, *offset);
  }
  // Objects no section lists, which opening finds by their headers (and so does every reader
  // that mends the file).
  std::vector<XrefEntry> in_streams;
  {
    std::lock_guard<std::recursive_mutex> lock(doc.objstm_mutex);
    in_streams.reserve(doc.objstm_entries.size());
    for (const auto& [num, place] : doc.objstm_entries) {
      in_streams.push_back({num, static_cast<uint64_t>(place.stream_obj), place.index, 2});
    }
  }
  const auto is_packed = [&](int num) {
    return std::binary_search(
        in_streams.begin(), in_streams.end(), XrefEntry{num, 0, 0, 2},
        [](const XrefEntry& a, const XrefEntry& b) { return a.num < b.num; });
  };
  for (const auto& [num, offset] : doc.header_scan()) {
    if (num < 1 || doc.xref_offsets.contains(num) ||
        std::binary_search(written.begin(), written.end(), num) || is_packed(num)) {
      continue;
    }
    list(num, offset);
  }
  if (!packed) return;
  for (const XrefEntry& e : in_streams) {
    // An object the index finds at an offset is read there, as the reader does.
    if (e.num < 1 || e.offset < 1 || doc.object_offset(e.num) ||
        std::binary_search(written.begin(), written.end(), e.num)) {
      continue;
    }
    entries_.push_back(e);
  }
}

void IncrementalUpdateBuilder::list_between(KorPdfDocument& doc, long long last) {
  std::vector<int> written;
  written.reserve(entries_.size() + packed_.size());
  for (const auto& e : entries_) written.push_back(e.num);
  // Packed objects get their entries when the object stream is written, after this.
  for (const auto& [num, value] : packed_) written.push_back(num);
  if (written.empty()) return;
  std::sort(written.begin(), written.end());
  last = std::min<long long>(last, limits::kMaxObjectNumber);
  if (!one_run_fits(doc, last - written.front(), written.size())) return;
  std::lock_guard<std::recursive_mutex> lock(doc.objstm_mutex);
  for (long long n = written.front() + 1LL; n <= last; ++n) {
    const int num = static_cast<int>(n);
    if (std::binary_search(written.begin(), written.end(), num)) continue;
    // An offset of the index wins over an object stream, as it does for the reader: a
    // stream read since opening may hold an older copy of an object that was replaced.
    if (const uint64_t* offset = doc.xref_offsets.lookup(num)) {
      entries_.push_back({num, *offset, generation_at(doc, num, *offset), 1});
    } else if (const auto packed = doc.objstm_entries.find(num);
               packed != doc.objstm_entries.end()) {
      entries_.push_back({num, static_cast<uint64_t>(packed->second.stream_obj),
                          packed->second.index, 2});
    } else {
      entries_.push_back({num, 0, 0, 0});
    }
  }
}

void IncrementalUpdateBuilder::append(std::string_view text) {
  out_.insert(out_.end(), text.begin(), text.end());
}

void IncrementalUpdateBuilder::append(const std::vector<uint8_t>& bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void IncrementalUpdateBuilder::add_packed(int num, std::string_view value) {
  packed_.emplace_back(num, std::string(value));
}

void IncrementalUpdateBuilder::append_number(long long value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.insert(out_.end(), buf, res.ptr);
}

void IncrementalUpdateBuilder::write_object_stream(int num) {
  std::string pairs, values;
  for (size_t i = 0; i < packed_.size(); ++i) {
    const auto& [packed_num, value] = packed_[i];
    pairs += std::to_string(packed_num) + " " + std::to_string(values.size()) + " ";
    values += value;
    values += '\n';
    entries_.push_back({packed_num, static_cast<uint64_t>(num), static_cast<int>(i), 2});
  }
  begin_object(num);
  append(std::to_string(num) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(packed_.size()) +
         " /First " + std::to_string(pairs.size()) + " /Length " +
         std::to_string(pairs.size() + values.size()) + " >>\nstream\n");
  append(pairs);
  append(values);
  append("\nendstream\nendobj\n");
}

std::vector<uint8_t> IncrementalUpdateBuilder::finish(long long next_free,
                                                      const UpdateTrailer& trailer) {
  long long highest = next_free - 1;
  for (const auto& e : entries_) highest = std::max<long long>(highest, e.num);
  for (const auto& [num, value] : packed_) highest = std::max<long long>(highest, num);
  if (!packed_.empty()) {
    if (!trailer.as_stream || highest + 2 > limits::kMaxObjectNumber) return {};
    write_object_stream(static_cast<int>(++highest));
  }
  const long long self = highest + 1;  // the cross-reference stream's own number
  if (trailer.as_stream) highest = self;
  if (entries_.empty() || highest > limits::kMaxObjectNumber) return {};
  // Readers ignore objects at or above /Size: an update never declares fewer than the trailer
  // before it, nor more than readers accept.
  const long long size_entry = std::max(
      highest + 1, std::min<long long>(trailer.previous_size, limits::kMaxObjectNumber + 1LL));
  std::string dict_entries = " /Size " + std::to_string(size_entry) + " /Root " + trailer.root;
  if (trailer.prev) dict_entries += " /Prev " + std::to_string(*trailer.prev);
  dict_entries += trailer.kept;

  // Offsets as the file states them, from its offset base; an object before the base cannot
  // be named.
  for (XrefEntry& e : entries_) {
    if (e.type != 1) continue;
    if (e.offset < offset_base_) return {};
    e.offset -= offset_base_;
  }
  const uint64_t section = out_.size() - offset_base_;
  if (trailer.as_stream) {
    if (!append_xref_stream(out_, static_cast<int>(self), entries_, dict_entries, offset_base_)) {
      return {};
    }
  } else {
    if (!append_xref_section(out_, entries_)) return {};
    append("trailer\n<<" + dict_entries + " >>\n");
  }
  append("startxref\n" + std::to_string(section) + "\n%%EOF\n");
  return std::move(out_);
}

int KorPdfDocument::get_max_obj_id() {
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
  const std::optional<UpdateTrailer> trailer = plan_update_trailer(*this);
  if (!trailer) return {};
  // Object 0 heads the free list and negative numbers do not exist: an entry for either would
  // make the section unreadable.
  if ((!replaced.empty() && replaced.begin()->first < 1) ||
      (!added.empty() && added.begin()->first < 1)) {
    return {};
  }

  long long highest = get_max_obj_id();
  if (!added.empty()) highest = std::max<long long>(highest, added.rbegin()->first);
  if (!replaced.empty()) highest = std::max<long long>(highest, replaced.rbegin()->first);
  // One more number for a cross-reference stream, one for an object stream.
  if (!new_numbers_fit(*this, highest + (trailer->as_stream ? 1 : 0) +
                                  (trailer->pack_replaced ? 1 : 0))) {
    return {};
  }
  // Room for the whole update, so that the copy of the file is never moved: per object its
  // text, a line end, its entry and at worst a subsection line of its own; then the trailer.
  size_t extra = 512 + trailer->kept.size();
  for (const auto* map : {&replaced, &added}) {
    for (const auto& [num, text] : *map) extra += text.size() + 1 + 20 + 24;
  }
  const int lowest = std::min(replaced.empty() ? INT_MAX : replaced.begin()->first,
                              added.empty() ? INT_MAX : added.begin()->first);
  const bool one_run =
      trailer->as_stream && one_run_fits(*this, highest - lowest, replaced.size() + added.size());
  // The rows of the one run (list_between), at most 13 bytes each.
  if (one_run) extra += static_cast<size_t>(highest - lowest + 2) * 13;

  auto build = [&](bool list_all) {
    IncrementalUpdateBuilder builder(*this, extra);
    for (const auto* map : {&replaced, &added}) {
      for (const auto& [num, text] : *map) {
        if (replaces_packed(*this, *trailer, num)) {
          if (const std::optional<std::string_view> value = packable_value(text, num)) {
            builder.add_packed(num, *value);
            continue;
          }
        }
        builder.begin_object(num, header_generation(text, num));
        builder.append(text);
        if (!text.empty() && text.back() != '\n') builder.append("\n");
      }
    }
    if (list_all) {
      builder.list_unwritten(*this, trailer->as_stream);
    } else if (one_run) {
      builder.list_between(*this, highest);
    }
    return builder.finish(highest + 1, *trailer);
  };
  return build_readable_update(*this, build,
                               trailer->prev.has_value() && !index_needs_full_listing(*this),
                               *trailer);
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
    bool previous_readable, const UpdateTrailer& trailer) {
  std::string fault;
  for (bool list_all : {!previous_readable, true}) {
    std::vector<uint8_t> out = build(list_all);
    if (out.empty()) return out;
    fault = update_fault(doc, out, trailer);
    if (fault.empty()) return out;
    if (list_all) break;
  }
  doc.set_save_error(fault);
  return {};
}

}  // namespace KorExtract
