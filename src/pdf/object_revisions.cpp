#include "pdf/object_revisions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"
#include "pdf/object_headers.h"
#include "pdf/object_stream_pairs.h"
#include "pdf/startxref.h"
#include "pdf/stream_decoder.h"
#include "pdf/xref_stream_rows.h"
#include "pdf/xref_table_lines.h"

namespace KorExtract {

// Follows the chain of sections as opening does, but keeps each section's entries apart
// instead of the newest entry of each number only.
class RevisionWalker {
 public:
  explicit RevisionWalker(ObjectRevisions& out)
      : doc_(out.doc_),
        data_(reinterpret_cast<const char*>(out.doc_.data)),
        size_(out.doc_.size),
        out_(out),
        budget_(limits::xref_work_budget(out.doc_.size)),
        entries_left_(limits::max_xref_entries(out.doc_.size)) {}

  void run(size_t start) {
    std::vector<size_t> pending{start};
    while (!pending.empty()) {
      const size_t offset = pending.back();
      pending.pop_back();
      if (offset >= size_ || !visited_.insert(offset).second || budget_ == 0) {
        out_.damaged_ = true;
        continue;
      }
      spend(1);
      std::string dict;
      section_.clear();
      if (!visit(offset, dict)) {
        out_.damaged_ = true;
        continue;
      }
      // A number listed twice in one section: its first entry counts, as opening reads it.
      std::stable_sort(section_.begin(), section_.end(),
                       [](const auto& a, const auto& b) { return a.num < b.num; });
      section_.erase(std::unique(section_.begin(), section_.end(),
                                 [](const auto& a, const auto& b) { return a.num == b.num; }),
                     section_.end());
      out_.sections_.push_back(std::move(section_));
      section_ = {};
      const int xrefstm = find_int_after_key(dict, "/XRefStm", -1);
      const int prev = find_int_after_key(dict, "/Prev", -1);
      if (prev >= 0 && prev != xrefstm) pending.push_back(static_cast<size_t>(prev));
      if (xrefstm >= 0) pending.push_back(static_cast<size_t>(xrefstm));
    }
  }

 private:
  void record(long long number, int stream, uint64_t offset, int index) {
    if (number <= 0 || number > INT_MAX) return;
    if (entries_left_ == 0) {
      out_.damaged_ = true;
      return;
    }
    --entries_left_;
    section_.push_back({static_cast<int>(number), stream, offset, index});
  }

  bool visit(size_t offset, std::string& dict) {
    const std::string_view bytes(data_, size_);
    const size_t p = skip_text_space(bytes, offset);
    if (p + 4 <= size_ && std::memcmp(data_ + p, "xref", 4) == 0 &&
        (p + 4 == size_ || is_text_space(static_cast<unsigned char>(data_[p + 4])))) {
      const size_t trailer_at = read_classic_entries(p + 4);
      spend(trailer_at > p ? trailer_at - p : 0);
      if (trailer_at >= size_) return false;
      dict = trailer_dict_at(data_, size_, trailer_at);
      spend(dict.size());
      return !dict.empty();
    }
    return read_xref_stream(offset, dict);
  }

  size_t read_classic_entries(size_t pos) {
    return for_each_xref_table_line(
        data_, size_, pos, [&](long first, long i, size_t line_begin, size_t line_end) {
          long offset = 0;
          int gen = 0;
          char type = 0;
          if (first >= 0 && first <= INT_MAX &&
              kv_parse_xref_line_bounded(data_ + line_begin, data_ + line_end, offset, gen,
                                         type) &&
              type == 'n' && offset >= 0) {
            record(static_cast<long long>(first) + i, 0, static_cast<uint64_t>(offset), 0);
          }
        });
  }

  bool read_xref_stream(size_t offset, std::string& dict_out) {
    KorPdfObject obj = doc_.read_obj_from_offset(0, offset);
    if (!obj.has_stream || obj.dict.empty()) return false;
    const std::string& dict = obj.dict;
    if (find_name_after_key(dict, "/Type") != "XRef") return false;
    dict_out = dict;
    spend(obj.body.size());
    XrefStreamLayout layout;
    if (!read_xref_stream_layout(dict, layout)) return true;
    std::vector<uint8_t> d = decode_xref_stream_rows(obj.stream, dict, layout, size_);
    if (d.empty()) d.swap(obj.stream);
    spend(d.size());
    for_each_xref_stream_row(layout, d, [&](const XrefStreamRow& row) {
      if (row.type == 1) {
        record(row.number, 0, row.f2, 0);
      } else if (row.type == 2 && row.f2 > 0 && row.f2 <= INT_MAX && row.f3 <= INT_MAX) {
        record(row.number, static_cast<int>(row.f2), 0, static_cast<int>(row.f3));
      }
      return true;
    });
    return true;
  }

  void spend(size_t n) { budget_ = n >= budget_ ? 0 : budget_ - n; }

  KorPdfDocument& doc_;
  const char* data_;
  size_t size_;
  ObjectRevisions& out_;
  size_t budget_;
  size_t entries_left_;
  std::set<size_t> visited_;
  std::vector<ObjectRevisions::Entry> section_;
};

ObjectRevisions::ObjectRevisions(KorPdfDocument& doc) : doc_(doc) {
  damaged_ = doc.xref_damaged;
  if (doc.data == nullptr || doc.size <= 8) return;
  // The chain starts where opening started it.
  const StartxrefTail tail = find_startxref(doc.data, doc.size);
  if (tail.offset) {
    RevisionWalker(*this).run(static_cast<size_t>(*tail.offset));
    return;
  }
  damaged_ = true;
}

const ObjectRevisions::Entry* ObjectRevisions::find(size_t section, int num) const {
  const std::vector<Entry>& entries = sections_[section];
  auto it = std::lower_bound(entries.begin(), entries.end(), num,
                             [](const Entry& e, int n) { return e.num < n; });
  return it != entries.end() && it->num == num ? &*it : nullptr;
}

std::vector<uint64_t> ObjectRevisions::headers(int num) {
  if (!headers_scanned_) {
    headers_scanned_ = true;
    headers_ = list_object_headers(doc_.data, doc_.size);
    std::sort(headers_.begin(), headers_.end());
  }
  std::vector<uint64_t> out;
  auto it = std::lower_bound(headers_.begin(), headers_.end(), std::make_pair(num, uint64_t{0}));
  for (; it != headers_.end() && it->first == num; ++it) out.push_back(it->second);
  return out;
}

std::vector<ObjectRevisions::Definition> ObjectRevisions::definitions(size_t section, int num) {
  std::vector<Definition> out;
  if (section == kAnySection) {
    for (const uint64_t offset : offsets(num)) out.push_back({offset, 0, 0});
    for (size_t s = 0; s < sections_.size(); ++s) {
      const Entry* e = find(s, num);
      if (e != nullptr && e->stream > 0) out.push_back({0, e->stream, e->index});
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(),
                          [](const Definition& a, const Definition& b) {
                            return !(a < b) && !(b < a);
                          }),
              out.end());
    return out;
  }
  for (size_t s = section; s < sections_.size(); ++s) {
    const Entry* e = find(s, num);
    if (e == nullptr) continue;
    if (e->stream > 0) return {{0, e->stream, e->index}};
    if (object_header_at(doc_.data, doc_.size, e->offset, num)) return {{e->offset, 0, 0}};
    break;  // the entry misses its object: the headers stand in
  }
  for (const uint64_t offset : headers(num)) out.push_back({offset, 0, 0});
  return out;
}

std::vector<uint64_t> ObjectRevisions::offsets(int num) {
  std::vector<uint64_t> out;
  bool missed = damaged_;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Entry* e = find(s, num);
    if (e == nullptr || e->stream > 0) continue;
    if (object_header_at(doc_.data, doc_.size, e->offset, num)) {
      out.push_back(e->offset);
    } else {
      missed = true;
    }
  }
  if (const std::optional<uint64_t> at = doc_.object_offset(num)) out.push_back(*at);
  if (missed) {
    const std::vector<uint64_t> scanned = headers(num);
    out.insert(out.end(), scanned.begin(), scanned.end());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

KorPdfObject ObjectRevisions::read(int num, const Definition& def, size_t section,
                                   bool with_data) {
  KorPdfObject none;
  if (def.stream <= 0) {
    if (def.offset >= doc_.size) return none;
    if (!with_data) {
      std::optional<KorPdfObject> dict =
          doc_.read_stream_dict_from_offset(num, static_cast<size_t>(def.offset));
      if (dict) return dict->num == num ? *dict : none;
    }
    KorPdfObject obj = doc_.read_obj_from_offset(num, static_cast<size_t>(def.offset));
    return obj.num == num ? obj : none;
  }
  // The object stream as readers of that revision read it; an object stream is never packed.
  for (const Definition& holder : definitions(section, def.stream)) {
    if (holder.stream > 0) continue;
    const PackedStream* packed = packed_stream(def.stream, holder, section);
    if (packed == nullptr) continue;
    const std::vector<std::pair<int, int>>& pairs = packed->pairs;
    size_t at = static_cast<size_t>(def.index);
    if (at >= pairs.size() || pairs[at].first != num) {
      at = static_cast<size_t>(std::find_if(pairs.begin(), pairs.end(),
                                            [num](const auto& p) { return p.first == num; }) -
                               pairs.begin());
    }
    KorPdfObject obj;
    obj.num = num;
    obj.body = object_stream_text(packed->decoded, packed->first, pairs, at);
    obj.dict = extract_first_dict(obj.body);
    if (!obj.empty()) return obj;
  }
  return none;
}

const ObjectRevisions::PackedStream* ObjectRevisions::packed_stream(int num, const Definition& def,
                                                                    size_t section) {
  auto it = packed_.find(def.offset);
  if (it == packed_.end()) {
    PackedStream packed;
    const KorPdfObject stream = read(num, def, section);
    if (stream.has_stream) {
      packed.decoded = decode_stream(stream.stream, stream.dict, &doc_);
      packed.first = find_int_after_key(stream.dict, "/First", -1);
      packed.pairs = object_stream_pairs(packed.decoded, find_int_after_key(stream.dict, "/N", -1),
                                         packed.first);
    }
    it = packed_.emplace(def.offset, std::move(packed)).first;
  }
  return it->second.pairs.empty() ? nullptr : &it->second;
}

std::map<int, std::vector<uint64_t>> object_definition_offsets(KorPdfDocument& doc,
                                                               const std::set<int>& nums) {
  std::map<int, std::vector<uint64_t>> found;
  if (nums.empty() || doc.data == nullptr || doc.size == 0) return found;
  ObjectRevisions revisions(doc);
  for (const int num : nums) {
    std::vector<uint64_t> offsets = revisions.offsets(num);
    // Only offsets where the object's own header stands.
    offsets.erase(std::remove_if(offsets.begin(), offsets.end(),
                                 [&](uint64_t off) {
                                   return !object_header_at(doc.data, doc.size, off, num);
                                 }),
                  offsets.end());
    if (!offsets.empty()) found[num] = std::move(offsets);
  }
  return found;
}

}  // namespace KorExtract
