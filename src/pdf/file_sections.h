// Every cross-reference section a file holds, each with what a reader of its revision reads:
// the chain from the last "startxref" as opening reads it, and the sections off that chain. A
// file saved whole and appended without /Prev leaves its earlier sections unreachable from
// "startxref", yet readers of the earlier revision (the file cut after its %%EOF) read them;
// they are found as repair finds objects: a table whose "xref" begins a line, or an object of
// /Type /XRef.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "pdf/xref_sections.h"

namespace KorExtract {

class KorPdfDocument;

class FileSections {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  explicit FileSections(KorPdfDocument& doc);

  // Depth first as readers walk them: the chain from "startxref" (its newest section first),
  // then the chain of each section found off it, the last in the file first. A section found
  // on the way twice (at two offsets naming one start) is kept once.
  const std::vector<XrefSection>& sections() const { return sections_; }
  // The section the last usable "startxref" names (0), or npos when there is none.
  size_t newest() const { return chain_end_ > 0 ? 0 : npos; }
  // Sections [0, chain_end()) are those of the chain from "startxref".
  size_t chain_end() const { return chain_end_; }
  // The end of section s's chain: its revision's reader reads sections [s, view_end(s)).
  size_t view_end(size_t s) const { return view_end_[s]; }
  // The chain could not be read whole, a section of it was damaged, or opening had to mend the
  // index: entries may be missing, and the object headers stand in for them.
  bool damaged() const { return damaged_; }

  // The entry a reader of section s's revision takes for num: the first in-use or packed entry
  // for num in s and the sections its chain leads to; null when none lists it.
  const XrefSectionEntry* entry_in_revision(size_t s, int num) const;

  // Every in-use or packed entry for num, each section's first, in the order of sections().
  struct Listing {
    size_t section;
    const XrefSectionEntry* entry;
  };
  std::vector<Listing> entries_of(int num) const;

 private:
  bool walk(XrefSectionReader& reader, uint64_t start, std::set<uint64_t>& visited, bool on_chain);
  std::vector<uint64_t> off_chain_candidates();
  bool plausible(const XrefSection& s) const;
  bool in_indexed_stream(uint64_t pos);

  KorPdfDocument& doc_;
  std::vector<XrefSection> sections_;
  // The chain of section s is sections [s, view_end_[s]): depth first, a section's chain
  // follows it directly.
  std::vector<size_t> view_end_;
  std::set<uint64_t> starts_;
  size_t chain_end_ = 0;
  bool damaged_ = false;
  // Every kept entry as (number, section, position), sorted: a number's entries in walk order.
  struct Row {
    int num;
    uint32_t section;
    uint32_t entry;
  };
  std::vector<Row> rows_;
  // Where the objects of the document's index begin, sorted, and the stream data of those
  // looked at (empty for an object without a stream).
  std::vector<uint64_t> indexed_;
  std::map<uint64_t, std::pair<uint64_t, uint64_t>> stream_data_;
};

}  // namespace KorExtract
