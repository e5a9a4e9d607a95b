// Builds the object index from the chain of cross-reference sections, and rebuilds it from
// object headers when the chain gives no offset at all.
#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"
#include "pdf/object_headers.h"
#include "pdf/startxref.h"
#include "pdf/xref_stream_rows.h"
#include "pdf/xref_table_lines.h"

namespace KorExtract {

namespace {

class XrefReader {
 public:
  explicit XrefReader(KorPdfDocument& doc)
      : doc_(doc),
        data_(reinterpret_cast<const char*>(doc.data)),
        size_(doc.size),
        budget_(limits::xref_work_budget(doc.size)),
        max_entries_(limits::max_xref_entries(doc.size)) {}

  void run_chain(size_t start) {
    // Explicit stack: a section, then its /XRefStm, then its /Prev, depth first.
    std::vector<size_t> pending{start};
    while (!pending.empty()) {
      const size_t offset = pending.back();
      pending.pop_back();
      // A section past the end, or one met again (a chain that loops back), is damage.
      if (offset >= size_ || !visited_.insert(offset).second) {
        doc_.xref_damaged = true;
        continue;
      }
      // Sections may overlap; a budget keeps a chain of many of them linear in the file size.
      if (budget_ == 0) {
        doc_.xref_damaged = true;
        break;
      }
      spend(1);
      std::string dict;
      if (!visit(offset, dict)) {
        doc_.xref_damaged = true;
        continue;
      }
      apply_dictionary(dict, pending);
    }
  }

  // Offsets from the object headers alone, the last header of a number winning.
  void repair_scan();

 private:
  // Reads the section at offset; true with dict set when a trailer or stream dictionary
  // is to be applied.
  bool visit(size_t offset, std::string& dict) {
    const size_t table = xref_table_start(data_, size_, offset);
    if (table != std::string_view::npos) {
      const size_t p = table - 4;
      const size_t trailer_at = read_classic_entries(table);
      spend(trailer_at > p ? trailer_at - p : 0);
      dict = trailer_dict_at(data_, size_, trailer_at);
      spend(dict.size());
      return !dict.empty();
    }
    return read_xref_stream(offset, dict);
  }

  // Reads the subsections of a classic table; returns where the trailer is looked for.
  size_t read_classic_entries(size_t pos) {
    return for_each_xref_table_line(
        data_, size_, pos, [&](long first, long i, size_t line_begin, size_t line_end) {
          // Numbers count up in 64 bits; past INT_MAX an entry has no usable number.
          const long long number =
              first > INT_MAX ? static_cast<long long>(INT_MAX) + 1 : first + i;
          record_classic_entry(line_begin, line_end, number);
        });
  }

  void record_classic_entry(size_t begin, size_t end, long long number) {
    long offset = 0;
    int gen = 0;
    char type = 0;
    if (!kv_parse_xref_line_bounded(data_ + begin, data_ + end, offset, gen, type)) {
      doc_.xref_damaged = true;
      return;
    }
    if (type != 'n' || number <= 0 || number > INT_MAX || !room_for_entry()) return;
    if (doc_.objstm_entries.count(static_cast<int>(number))) return;
    doc_.xref_offsets.emplace_hint(doc_.xref_offsets.end(), static_cast<int>(number),
                                   static_cast<uint64_t>(offset));
  }

  bool read_xref_stream(size_t offset, std::string& dict_out) {
    KorPdfObject obj = doc_.read_obj_from_offset(0, offset);
    if (!obj.has_stream || obj.dict.empty()) return false;
    const std::string& dict = obj.dict;
    if (find_dict_key(dict, "/Encrypt") != std::string::npos) doc_.encrypted = true;
    if (find_name_after_key(dict, "/Type") != "XRef") return false;
    // The stream's own number is in use even when its /Index leaves it out.
    note_structure_number(obj.num);
    dict_out = dict;
    spend(obj.body.size());
    XrefStreamLayout layout;
    if (!read_xref_stream_layout(dict, layout)) return true;
    std::vector<uint8_t> decoded = decode_xref_stream_rows(obj.stream, dict, layout, size_);
    if (decoded.empty()) {
      doc_.xref_damaged = true;
      decoded.swap(obj.stream);
    }
    spend(decoded.size());
    if (!decoded.empty()) read_stream_entries(layout, decoded);
    return true;
  }

  void read_stream_entries(const XrefStreamLayout& layout, const std::vector<uint8_t>& d) {
    for_each_xref_stream_row(layout, d, [&](const XrefStreamRow& row) {
      if (!room_for_entry()) return false;
      const uint64_t type = row.type & 0xFFFFFFFFu;  // a wider type field counts its low bytes
      if (row.number > 0 && row.number <= INT_MAX) {
        const int num = static_cast<int>(row.number);
        // Rows come in ascending number, so the end is the usual place of a new entry; an
        // existing entry is kept either way. An object has one place, the one the newest
        // section gives, whichever kind of entry an older section used for it.
        if (type == 1) {
          if (!doc_.objstm_entries.count(num))
            doc_.xref_offsets.emplace_hint(doc_.xref_offsets.end(), num, row.f2);
        } else if (type == 2 && row.f2 < (1ull << 31) && row.f3 < (1ull << 31) &&
                   !doc_.xref_offsets.count(num)) {
          note_structure_number(static_cast<int>(row.f2));
          doc_.objstm_entries.emplace_hint(
              doc_.objstm_entries.end(), num,
              KorPdfDocument::ObjStreamEntry{static_cast<int>(row.f2), static_cast<int>(row.f3)});
        }
      }
      return true;
    });
  }

  void apply_dictionary(const std::string& dict, std::vector<size_t>& pending) {
    if (find_dict_key(dict, "/Encrypt") != std::string::npos) doc_.encrypted = true;
    if (doc_.root_id < 1) {
      const int root = KorPdfDocument::parse_ref_id_after_key(dict, "/Root");
      if (root > 0) doc_.root_id = root;
    }
    const int xrefstm = find_int_after_key(dict, "/XRefStm", -1);
    const int prev = find_int_after_key(dict, "/Prev", -1);
    // Pushed in reverse so /XRefStm and everything it leads to come before /Prev. An update
    // after a cross-reference stream names that stream by both: it is one visit, no loop.
    if (prev >= 0 && prev != xrefstm) pending.push_back(static_cast<size_t>(prev));
    if (xrefstm >= 0) pending.push_back(static_cast<size_t>(xrefstm));
  }

  void spend(size_t n) { budget_ = n >= budget_ ? 0 : budget_ - n; }

  void note_structure_number(int num) {
    doc_.highest_structure_number = std::max(doc_.highest_structure_number, num);
  }

  bool room_for_entry() const {
    return doc_.xref_offsets.size() + doc_.objstm_entries.size() < max_entries_;
  }

  KorPdfDocument& doc_;
  const char* data_;
  size_t size_;
  size_t budget_;
  size_t max_entries_;
  std::set<size_t> visited_;
};

void XrefReader::repair_scan() {
  doc_.xref_damaged = true;
  doc_.xref_offsets = scan_object_headers(doc_.data, size_);
}

}  // namespace

void KorPdfDocument::parse_xref() {
  xref_offsets.clear();
  object_cache.clear();
  objstm_cache.clear();
  objstm_entries.clear();
  root_id = 0;
  highest_structure_number = 0;
  xref_damaged = false;
  if (size == 0 || data == nullptr) return;
  XrefReader reader(*this);
  const StartxrefTail tail = find_startxref(data, size);
  if (tail.final_unreadable) {
    // The newest revision's table cannot be located, and an earlier table would bring back
    // what that revision replaced: the headers decide, and the earlier chain only adds what
    // they lack.
    reader.repair_scan();
  }
  if (tail.offset) reader.run_chain(static_cast<size_t>(*tail.offset));
  if (xref_offsets.empty() && size > 4) reader.repair_scan();
  // Read without a lock from here on.
  xref_offsets.seal();
}

}  // namespace KorExtract
