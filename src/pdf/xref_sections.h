// The one reader of cross-reference sections: a classic table with its trailer, or a
// cross-reference stream, read at an offset into its kind, dictionary and entries; and the
// chain of sections that /XRefStm and /Prev link. Opening folds the chain into the object
// index, the revision walk keeps every section (file_sections.h), and an update reads the
// newest one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace KorExtract {

class KorPdfDocument;

// One entry of a section, numbered 1 to INT_MAX (the head of the free list is left out).
struct XrefSectionEntry {
  enum class Type : uint8_t {
    free,    // gen is the generation a reuse takes
    in_use,  // the object's header stands at offset
    packed,  // the object is at position index of object stream `stream` (0 in damaged data)
  };
  int num = 0;
  Type type = Type::free;
  int gen = 0;
  uint64_t offset = 0;
  int stream = 0;
  int index = 0;
};

enum class XrefSectionKind : uint8_t { none, table, stream };

struct XrefSection {
  // Where the section was looked for, as the file states it (a "startxref", /Prev or /XRefStm
  // value, counted from the document's offset base), and its first and past-the-last bytes as
  // read: the "xref" keyword to the end of the trailer, or the stream object's header to the end
  // of its body. Every other position here, entries' offsets included, is one in the bytes.
  uint64_t offset = 0;
  uint64_t start = 0;
  uint64_t end = 0;
  XrefSectionKind kind = XrefSectionKind::none;
  // The trailer after a table (empty when it has none) or the stream's own dictionary. For
  // kind none, the dictionary of a stream object found there that is no cross-reference stream.
  std::string dict;
  int stream_num = 0;                     // kind stream: the number in the stream object's header
  std::vector<XrefSectionEntry> entries;  // in the section's order, repeats included
  // /XRefStm and /Prev as the dictionary states them, when they are not negative.
  std::optional<uint64_t> xrefstm;
  std::optional<uint64_t> prev;
  // An entry line that does not parse, stream data that does not decode, entries left out at
  // the reader's bound; a dictionary that does not read as one, or a /Prev or /XRefStm that is
  // not a plain integer (readers that take such a link as it is written do not follow it).
  bool damaged = false;

  // A section with a dictionary: its links are followed.
  bool usable() const { return kind != XrefSectionKind::none && !dict.empty(); }
};

class XrefSectionReader {
 public:
  // Entries are kept up to max_entries over all the reads of this reader; those past it are
  // left out and their section marked damaged.
  explicit XrefSectionReader(KorPdfDocument& doc, size_t max_entries = SIZE_MAX);

  // The section at offset, as the file states it (after white space: the "xref" keyword, else
  // the object whose header is there); kind none when neither begins there. What it passes over
  // is spent. Without with_entries, its entries are neither read nor kept (a stream's data is
  // not decoded).
  XrefSection read(uint64_t offset, bool with_entries = true);
  // Whether a stated offset lies inside the file.
  bool in_file(uint64_t offset) const { return offset < size_ - std::min<uint64_t>(base_, size_); }

  // Sections may overlap one another; a budget of bytes passed over keeps a chain of many of
  // them linear in the file's size. A walk reads no further section once it is spent.
  bool budget_left() const { return budget_ > 0; }
  void spend(size_t n) { budget_ = n >= budget_ ? 0 : budget_ - n; }


 private:
  void read_table(size_t table, bool with_entries, XrefSection& s);
  void read_stream(size_t at, bool with_entries, XrefSection& s);
  // A stated offset as a position in the bytes; saturated, so that a huge one stays outside.
  uint64_t in_bytes(uint64_t offset) const {
    return offset > UINT64_MAX - base_ ? UINT64_MAX : offset + base_;
  }
  void keep(XrefSection& s, const XrefSectionEntry& e) {
    if (entries_left_ == 0) {
      s.damaged = true;
      return;
    }
    --entries_left_;
    s.entries.push_back(e);
  }

  KorPdfDocument& doc_;
  const char* data_;
  size_t size_;
  uint64_t base_;  // the document's offset base: stated offsets count from it
  size_t budget_;
  size_t entries_left_;
};

// Walks the chain from start as readers follow it: a section, then the one its /XRefStm names
// and everything that one leads to, then its /Prev; depth first, each offset once (visited is
// kept across walks). on_section gets every section read, usable or not (it may take it);
// on_leave is called once the walk is done with that section and all it leads to, in reverse
// order of on_section. False when a link leads past the end of the file, back to an offset
// visited, or to no usable section, or when the budget ran out: the chain was not read whole.
bool walk_xref_chain(XrefSectionReader& reader, uint64_t start, std::set<uint64_t>& visited,
                     const std::function<void(XrefSection&)>& on_section,
                     const std::function<void()>& on_leave = {});

}  // namespace KorExtract
