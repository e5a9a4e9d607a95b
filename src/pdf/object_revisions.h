// Where every revision of a file defines its objects, as its cross-reference data says: an
// update that replaces an object leaves the earlier definitions in the file, and readers of an
// earlier revision (the file cut after an earlier %%EOF) read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "pdf/pdf_object.h"

namespace KorExtract {

class KorPdfDocument;

// The sections of the chain from the last "startxref" followed by a usable number (through
// /XRefStm and /Prev, as opening follows it), each with its in-use entries. A section and the
// older ones after it are what a reader of that revision reads.
class ObjectRevisions {
 public:
  // One definition of an object: at offset in the file, or packed in object stream `stream`
  // (above 0) at position index of its header.
  struct Definition {
    uint64_t offset = 0;
    int stream = 0;
    int index = 0;
    bool operator<(const Definition& o) const {
      return std::tie(offset, stream, index) < std::tie(o.offset, o.stream, o.index);
    }
  };
  // A section number that stands for every revision at once.
  static constexpr size_t kAnySection = static_cast<size_t>(-1);

  explicit ObjectRevisions(KorPdfDocument& doc);

  size_t section_count() const { return sections_.size(); }

  // What readers of section (and the older ones) take for object num: the entry of the first
  // section from there on that lists it. When that entry misses the object's header, when no
  // section lists it, or when the chain could not be read whole, the object's headers in the
  // file stand in, each one (the repair's view: they are all the definitions there are).
  // kAnySection gives every definition of every section and every such header.
  std::vector<Definition> definitions(size_t section, int num);

  // The file offsets of every definition of num: every section's entry whose offset holds the
  // object's header, the place the document reads it from, and the headers standing in as
  // above. Ascending, no repeats.
  std::vector<uint64_t> offsets(int num);

  // The object as def holds it: read from the file's bytes, or out of its object stream as
  // readers of section read that stream. Empty when it cannot be read. Without with_data, a
  // stream's data is left in the file (dict and has_stream only).
  KorPdfObject read(int num, const Definition& def, size_t section, bool with_data = true);

 private:
  struct Entry {
    int num = 0;
    int stream = 0;  // above 0: packed
    uint64_t offset = 0;
    int index = 0;
  };
  friend class RevisionWalker;

  const Entry* find(size_t section, int num) const;
  // Every header of num in the file, scanned once.
  std::vector<uint64_t> headers(int num);

  // An object stream of some revision, decoded once.
  struct PackedStream {
    std::vector<uint8_t> decoded;
    int first = 0;
    std::vector<std::pair<int, int>> pairs;
  };
  const PackedStream* packed_stream(int num, const Definition& def, size_t section);

  KorPdfDocument& doc_;
  std::vector<std::vector<Entry>> sections_;  // newest first, each sorted by number
  bool damaged_ = false;  // a section of the chain could not be read, or the document repaired
  bool headers_scanned_ = false;
  std::vector<std::pair<int, uint64_t>> headers_;  // sorted
  std::map<uint64_t, PackedStream> packed_;        // by the stream's offset
};

// For each number of nums, ObjectRevisions::offsets; numbers with none are left out.
std::map<int, std::vector<uint64_t>> object_definition_offsets(KorPdfDocument& doc,
                                                               const std::set<int>& nums);

}  // namespace KorExtract
