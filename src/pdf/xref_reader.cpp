// Builds the object index from the chain of cross-reference sections, newest first, and
// rebuilds it from object headers when the chain gives no offset at all.
#include <algorithm>
#include <set>
#include <string>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/object_headers.h"
#include "pdf/startxref.h"
#include "pdf/xref_sections.h"

namespace KorExtract {

namespace {

// Folds each section into the document's index: the first entry read for a number wins, and
// the newest section is read first. An object has one place, the one the newest section gives,
// whichever kind of entry an older section used for it.
class IndexFold {
 public:
  explicit IndexFold(KorPdfDocument& doc)
      : doc_(doc), max_entries_(limits::max_xref_entries(doc.size)) {}

  void section(const XrefSection& s) {
    if (s.damaged) doc_.xref_damaged = true;
    if (!s.dict.empty() && find_dict_key(s.dict, "/Encrypt") != std::string::npos) {
      doc_.encrypted = true;
    }
    // The stream's own number is in use even when its /Index leaves it out.
    if (s.kind == XrefSectionKind::stream) note_structure_number(s.stream_num);
    // Sections list their numbers in ascending order, so the end is the usual place of a new
    // entry; an existing entry is kept either way.
    for (const XrefSectionEntry& e : s.entries) {
      if (!room_for_entry()) break;
      if (e.type == XrefSectionEntry::Type::in_use) {
        if (!doc_.objstm_entries.count(e.num)) doc_.xref_offsets.emplace(e.num, e.offset);
      } else if (e.type == XrefSectionEntry::Type::packed && !doc_.xref_offsets.count(e.num)) {
        note_structure_number(e.stream);
        doc_.objstm_entries.emplace_hint(doc_.objstm_entries.end(), e.num,
                                         KorPdfDocument::ObjStreamEntry{e.stream, e.index});
      }
    }
    if (s.usable() && doc_.root_id < 1) {
      const int root = KorPdfDocument::parse_ref_id_after_key(s.dict, "/Root");
      if (root > 0) doc_.root_id = root;
    }
  }

 private:
  void note_structure_number(int num) {
    doc_.highest_structure_number = std::max(doc_.highest_structure_number, num);
  }

  bool room_for_entry() const {
    return doc_.xref_offsets.size() + doc_.objstm_entries.size() < max_entries_;
  }

  KorPdfDocument& doc_;
  size_t max_entries_;
};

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
  const StartxrefTail tail = find_startxref(data, size);
  if (tail.final_unreadable) {
    // The newest revision's table cannot be located, and an earlier table would bring back
    // what that revision replaced: the headers decide, and the earlier chain only adds what
    // they lack.
    xref_damaged = true;
    xref_offsets = scan_object_headers(data, size);
  }
  if (tail.offset) {
    IndexFold fold(*this);
    XrefSectionReader reader(*this);
    std::set<uint64_t> visited;
    if (!walk_xref_chain(reader, *tail.offset, visited, [&](XrefSection& s) { fold.section(s); })) {
      xref_damaged = true;
    }
  }
  // Offsets from the object headers alone, the last header of a number winning.
  if (xref_offsets.empty() && size > 4) {
    xref_damaged = true;
    xref_offsets = scan_object_headers(data, size);
  }
  // Read without a lock from here on.
  xref_offsets.seal();
}

}  // namespace KorExtract
