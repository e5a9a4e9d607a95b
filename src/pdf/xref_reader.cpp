// Builds the object index from the chain of cross-reference sections, newest first, and
// rebuilds it from object headers, with what the sections found in the file add, when the
// newest section cannot be found.
#include <algorithm>
#include <set>
#include <string>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/file_sections.h"
#include "pdf/header_offset.h"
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
    note_encryption(s);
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

  void note_encryption(const XrefSection& s) {
    if (!s.dict.empty() && find_dict_key(s.dict, "/Encrypt") != std::string::npos) {
      doc_.encrypted = true;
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

// Where the offsets of the file count from: its header's position when bytes come before it and
// the newest section starts there (as readers that shift every offset by it read the file), or
// when it starts at neither place; else the start of the file.
uint64_t choose_offset_base(KorPdfDocument& doc, const std::optional<uint64_t>& newest) {
  const size_t header = find_pdf_header(doc.data, doc.size);
  if (header == 0 || !newest) return header;
  for (const uint64_t base : {static_cast<uint64_t>(header), uint64_t{0}}) {
    doc.offset_base = base;
    if (XrefSectionReader(doc).read(*newest, false).usable()) return base;
  }
  return header;
}

// Every section the file holds, the last in the file first, as a repair reads them when the
// newest one cannot be found: they name the trailer, mark the file encrypted, and add to the
// headers' offsets what those lack (objects in object streams) when fold_entries is set.
void fold_found_sections(KorPdfDocument& doc, bool fold_entries) {
  const FileSections found(doc);
  std::vector<const XrefSection*> order;
  for (const XrefSection& s : found.sections()) order.push_back(&s);
  std::stable_sort(order.begin(), order.end(),
                   [](const XrefSection* a, const XrefSection* b) { return a->start > b->start; });
  IndexFold fold(doc);
  for (const XrefSection* s : order) {
    if (fold_entries) {
      fold.section(*s);
      if (doc.repaired_trailer.empty() && s->usable()) doc.repaired_trailer = s->dict;
    } else {
      fold.note_encryption(*s);
    }
  }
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
  xref_chain_sound = false;
  offset_base = 0;
  repaired_trailer.clear();
  if (size == 0 || data == nullptr) return;
  const StartxrefTail tail = find_startxref(data, size);
  offset_base = choose_offset_base(*this, tail.offset);
  // The last "startxref" followed by no number: the newest revision's section cannot be
  // located, and an earlier one would bring back what that revision replaced. Its chain is
  // still read, for an update to name.
  bool newest_found = false;
  if (tail.offset) {
    IndexFold fold(*this);
    XrefSectionReader reader(*this);
    std::set<uint64_t> visited;
    bool newest = true, sound = true;
    const bool whole = walk_xref_chain(reader, *tail.offset, visited, [&](XrefSection& s) {
      if (newest) newest_found = s.usable() && !tail.final_unreadable;
      newest = false;
      if (s.damaged) sound = false;
      if (!tail.final_unreadable) fold.section(s);
    });
    xref_chain_sound = whole && sound;
    if (!xref_chain_sound) xref_damaged = true;
  }
  if (!newest_found) {
    // The headers decide, the last header of a number winning, and the sections of the file
    // only add what they lack.
    xref_damaged = true;
    xref_offsets.clear();
    objstm_entries.clear();
    if (size > 4) xref_offsets = scan_object_headers(data, size);
    fold_found_sections(*this, true);
  } else if (!xref_chain_sound) {
    // A chain that breaks off leaves sections unread; their trailers still tell an encrypted
    // file.
    fold_found_sections(*this, false);
  }
  // A chain that gives no offset at all: the headers alone.
  if (xref_offsets.empty() && size > 4) {
    xref_damaged = true;
    xref_offsets = scan_object_headers(data, size);
  }
  // Read without a lock from here on.
  xref_offsets.seal();
}
}  // namespace KorExtract
