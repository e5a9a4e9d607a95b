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
#include "pdf/xref_stream_rows.h"
#include "pdf/xref_table_lines.h"

namespace KorExtract {

namespace {

// Follows the chain of sections as opening does, but keeps every in-use entry of the wanted
// numbers instead of the newest one only.
class RevisionWalker {
 public:
  RevisionWalker(KorPdfDocument& doc, const std::set<int>& nums,
                 std::map<int, std::vector<uint64_t>>& out)
      : doc_(doc),
        data_(reinterpret_cast<const char*>(doc.data)),
        size_(doc.size),
        nums_(nums),
        out_(out),
        budget_(limits::xref_work_budget(doc.size)) {}

  void run(size_t start) {
    std::vector<size_t> pending{start};
    while (!pending.empty() && budget_ > 0) {
      const size_t offset = pending.back();
      pending.pop_back();
      if (offset >= size_ || !visited_.insert(offset).second) continue;
      spend(1);
      std::string dict;
      if (!visit(offset, dict)) continue;
      const int xrefstm = find_int_after_key(dict, "/XRefStm", -1);
      const int prev = find_int_after_key(dict, "/Prev", -1);
      if (prev >= 0) pending.push_back(static_cast<size_t>(prev));
      if (xrefstm >= 0) pending.push_back(static_cast<size_t>(xrefstm));
    }
  }

 private:
  void record(long long number, uint64_t offset) {
    if (number <= 0 || number > INT_MAX) return;
    const int num = static_cast<int>(number);
    if (nums_.count(num) != 0) out_[num].push_back(offset);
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
            record(static_cast<long long>(first) + i, static_cast<uint64_t>(offset));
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
      if (row.type == 1) record(row.number, row.f2);
      return true;
    });
    return true;
  }

  void spend(size_t n) { budget_ = n >= budget_ ? 0 : budget_ - n; }

  KorPdfDocument& doc_;
  const char* data_;
  size_t size_;
  const std::set<int>& nums_;
  std::map<int, std::vector<uint64_t>>& out_;
  size_t budget_;
  std::set<size_t> visited_;
};

}  // namespace

std::map<int, std::vector<uint64_t>> object_definition_offsets(KorPdfDocument& doc,
                                                               const std::set<int>& nums) {
  std::map<int, std::vector<uint64_t>> found;
  if (nums.empty() || doc.data == nullptr || doc.size == 0) return found;
  const char* bytes = reinterpret_cast<const char*>(doc.data);
  const size_t size = doc.size;
  // The chain starts at the last "startxref" followed by a usable number, as opening found it.
  for (size_t hit = size > 8 ? size - 9 : 0; size > 8; --hit) {
    if (bytes[hit] == 's' && std::memcmp(bytes + hit, "startxref", 9) == 0) {
      const size_t p = skip_text_space(std::string_view(bytes, size), hit + 9);
      const char* end = nullptr;
      const long value = p < size ? kv_strtol_bounded(bytes + p, bytes + size, &end) : 0;
      if (p < size && end != bytes + p && value >= 0) {
        RevisionWalker(doc, nums, found).run(static_cast<size_t>(value));
        break;
      }
    }
    if (hit == 0) break;
  }
  for (const int num : nums) {
    if (const std::optional<uint64_t> at = doc.object_offset(num)) found[num].push_back(*at);
  }
  for (auto it = found.begin(); it != found.end();) {
    std::vector<uint64_t>& offsets = it->second;
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    offsets.erase(std::remove_if(offsets.begin(), offsets.end(),
                                 [&](uint64_t off) {
                                   return !object_header_at(doc.data, size, off, it->first);
                                 }),
                  offsets.end());
    it = offsets.empty() ? found.erase(it) : std::next(it);
  }
  return found;
}

}  // namespace KorExtract
