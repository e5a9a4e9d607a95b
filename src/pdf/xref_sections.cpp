#include "pdf/xref_sections.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_values.h"
#include "pdf/xref_stream_rows.h"
#include "pdf/xref_table_lines.h"

namespace KorExtract {

namespace {

bool valid_number(long long number) { return number > 0 && number <= INT_MAX; }

int clamp_to_int(uint64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

std::optional<uint64_t> link(const std::string& dict, const char* key) {
  const int value = find_int_after_key(dict, key, -1);
  if (value < 0) return std::nullopt;
  return static_cast<uint64_t>(value);
}

// Whether a reader that gives up on damage reads the dictionary whole and follows its links: it
// reads as one dictionary, and its /Prev and /XRefStm, where given, are integers of 0 or more
// ("1234.0", "12 0 R" or a name are not followed).
bool links_readable(const std::string& dict) {
  if (!reads_as_one_dictionary(dict)) return false;
  for (const char* key : {"/Prev", "/XRefStm"}) {
    const std::optional<PdfDictEntry> entry = find_dict_entry(dict, key);
    if (!entry) continue;
    long long value = -1;
    if (entry->value.kind != PdfValueKind::kNumber ||
        !pdf_integer_word(entry->value.text_in(dict), value) || value < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

XrefSectionReader::XrefSectionReader(KorPdfDocument& doc, size_t max_entries)
    : doc_(doc),
      data_(reinterpret_cast<const char*>(doc.data)),
      size_(doc.data == nullptr ? 0 : doc.size),
      base_(doc.offset_base),
      budget_(limits::xref_work_budget(doc.size)),
      entries_left_(max_entries) {}

XrefSection XrefSectionReader::read(uint64_t offset, bool with_entries) {
  XrefSection s;
  s.offset = offset;
  if (!in_file(offset)) return s;
  const size_t at = static_cast<size_t>(offset + base_);
  const size_t table = xref_table_start(data_, size_, at);
  if (table != std::string_view::npos) {
    read_table(table, with_entries, s);
  } else {
    read_stream(at, with_entries, s);
  }
  if (s.usable()) {
    s.xrefstm = link(s.dict, "/XRefStm");
    s.prev = link(s.dict, "/Prev");
    if (!links_readable(s.dict)) s.damaged = true;
  }
  return s;
}

void XrefSectionReader::read_table(size_t table, bool with_entries, XrefSection& s) {
  s.kind = XrefSectionKind::table;
  s.start = table - 4;
  const size_t trailer_at = for_each_xref_table_line(
      data_, size_, table, [&](long first, long i, size_t line_begin, size_t line_end) {
        if (!with_entries) return;
        // Numbers count up in 64 bits; past INT_MAX an entry has no usable number.
        const long long number = first > INT_MAX ? static_cast<long long>(INT_MAX) + 1 : first + i;
        long offset = 0;
        int gen = 0;
        char type = 0;
        if (!kv_parse_xref_line_bounded(data_ + line_begin, data_ + line_end, offset, gen, type)) {
          s.damaged = true;
          return;
        }
        if (!valid_number(number)) return;
        XrefSectionEntry e;
        e.num = static_cast<int>(number);
        e.gen = gen;
        if (type == 'n') {
          e.type = XrefSectionEntry::Type::in_use;
          e.offset = in_bytes(static_cast<uint64_t>(offset));
        }
        keep(s, e);
      });
  spend(trailer_at - s.start);
  const std::string_view dict = trailer_dict_at(data_, size_, trailer_at);
  spend(dict.size());
  s.dict = std::string(dict);
  s.end = dict.empty() ? trailer_at : static_cast<uint64_t>(dict.data() + dict.size() - data_);
}

void XrefSectionReader::read_stream(size_t at, bool with_entries, XrefSection& s) {
  KorPdfObject obj = doc_.read_obj_from_offset(0, at);
  if (!obj.has_stream || obj.dict.empty()) return;
  // Kept for a stream of another type too: opening takes /Encrypt from any stream it reaches.
  s.dict = obj.dict;
  if (find_name_after_key(obj.dict, "/Type") != "XRef") return;
  s.kind = XrefSectionKind::stream;
  s.stream_num = obj.num;
  s.start = skip_text_space(std::string_view(data_, size_), at);
  s.end = obj.body_offset == KorPdfObject::kNowhere ? s.start : obj.body_offset + obj.body.size();
  spend(obj.body.size());
  XrefStreamLayout layout;
  if (!with_entries || !read_xref_stream_layout(obj.dict, layout)) return;
  std::vector<uint8_t> rows = decode_xref_stream_rows(obj.stream, obj.dict, layout, size_);
  if (rows.empty()) {
    s.damaged = true;
    rows.swap(obj.stream);
  }
  spend(rows.size());
  if (rows.empty()) return;
  const int64_t row_width = layout.widths[0] + layout.widths[1] + layout.widths[2];
  s.entries.reserve(
      std::min(layout.declared_rows, rows.size() / static_cast<size_t>(row_width) + 1));
  for_each_xref_stream_row(layout, rows, [&](const XrefStreamRow& row) {
    if (!valid_number(row.number)) return true;
    XrefSectionEntry e;
    e.num = static_cast<int>(row.number);
    switch (row.type & 0xFFFFFFFFu) {  // a wider type field counts its low bytes
      case 0:
        e.gen = clamp_to_int(row.f3);
        break;
      case 1:
        e.type = XrefSectionEntry::Type::in_use;
        e.offset = in_bytes(row.f2);
        e.gen = clamp_to_int(row.f3);
        break;
      case 2:
        if (row.f2 >= (1ull << 31) || row.f3 >= (1ull << 31)) return true;
        e.type = XrefSectionEntry::Type::packed;
        e.stream = static_cast<int>(row.f2);
        e.index = static_cast<int>(row.f3);
        break;
      default:
        return true;  // no object
    }
    keep(s, e);
    return true;
  });
}

bool walk_xref_chain(XrefSectionReader& reader, uint64_t start, std::set<uint64_t>& visited,
                     const std::function<void(XrefSection&)>& on_section,
                     const std::function<void()>& on_leave) {
  // An explicit stack: a chain of any length is followed without deep recursion.
  struct Pending {
    uint64_t offset;
    bool leave;  // the marker of a section whose links are all done
  };
  std::vector<Pending> pending{{start, false}};
  bool whole = true;
  while (!pending.empty()) {
    const Pending item = pending.back();
    pending.pop_back();
    if (item.leave) {
      if (on_leave) on_leave();
      continue;
    }
    // A section past the end, or one met again (a chain that loops back), is damage.
    if (!reader.in_file(item.offset) || !visited.insert(item.offset).second) {
      whole = false;
      continue;
    }
    if (!reader.budget_left()) {
      whole = false;
      break;
    }
    reader.spend(1);
    XrefSection section = reader.read(item.offset);
    const bool usable = section.usable();
    const std::optional<uint64_t> xrefstm = section.xrefstm;
    const std::optional<uint64_t> prev = section.prev;
    on_section(section);
    pending.push_back({0, true});
    if (!usable) {
      whole = false;
      continue;
    }
    // Pushed in reverse so /XRefStm and everything it leads to come before /Prev. An update
    // after a cross-reference stream names that stream by both: it is one visit, no loop.
    if (prev && prev != xrefstm) pending.push_back({*prev, false});
    if (xrefstm) pending.push_back({*xrefstm, false});
  }
  // The sections still open when the budget ran out are left too.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    if (it->leave && on_leave) on_leave();
  }
  return whole;
}

}  // namespace KorExtract
