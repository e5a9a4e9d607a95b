// Where every revision of a file defines its objects, as its cross-reference sections say: an
// update that replaces an object leaves the earlier definitions in the file, and readers of an
// earlier revision (the file cut after an earlier %%EOF) read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "pdf/file_sections.h"
#include "pdf/pdf_object.h"

namespace KorExtract {

class KorPdfDocument;

class ObjectRevisions {
 public:
  // Stands for the object headers of the file, where no section can tell (the repair's view).
  static constexpr size_t kNoSection = FileSections::npos;

  // One definition of an object, identified by where it is: at offset in the file, or packed
  // at position index of object stream `stream` in the version of that stream whose header
  // stands at offset. section is the revision whose reader reads it so (its references, such
  // as an indirect /Length, are read as that reader reads them).
  struct Definition {
    size_t section = kNoSection;
    uint64_t offset = 0;
    int stream = 0;  // above 0: packed
    int index = 0;
    bool packed() const { return stream > 0; }
    bool operator<(const Definition& o) const {
      return std::tie(offset, stream, index) < std::tie(o.offset, o.stream, o.index);
    }
    bool operator==(const Definition& o) const {
      return offset == o.offset && stream == o.stream && index == o.index;
    }
  };

  explicit ObjectRevisions(KorPdfDocument& doc);

  const FileSections& sections() const { return sections_; }

  // Every definition of num in any revision, each once, ordered by where it is: every
  // section's entry whose place holds the object (on the chain from "startxref" or off it),
  // the place the document reads it from, and, when an entry of the chain misses its object or
  // the chain is damaged, the object's headers in the file. Each comes with the oldest
  // section that lists it, the revision that wrote it.
  std::vector<Definition> definitions(int num);

  // What a reader of section's revision takes for num: the entry of the first section of its
  // chain that lists it. When that entry misses the object's header, or none lists it, the
  // object's headers in the file stand in, each one.
  std::vector<Definition> definitions_in(size_t section, int num);

  // The object as def holds it, read as the reader of def's revision reads it. Empty when it
  // cannot be read. Without with_data, a stream's data is left in the file (dict and
  // has_stream only).
  KorPdfObject read(int num, const Definition& def, bool with_data = true);

 private:
  // Every header of num in the file, scanned once.
  std::vector<uint64_t> headers(int num);
  // Where a reader of section finds object stream `stream`: the place its entry gives, none
  // when no entry of the chain finds it (its headers stand in), or kPackedStream when its entry
  // packs it (an object stream is never packed itself).
  static constexpr uint64_t kPackedStream = UINT64_MAX;
  std::optional<uint64_t> stream_place(size_t section, int stream);
  // The definitions of num at position index of each version of object stream `stream` that a
  // reader of section reads, appended to out.
  void add_packed(size_t section, int stream, int index, std::vector<Definition>& out);
  bool header_at(uint64_t offset, int num) const;

  // A version of an object stream, decoded once.
  struct PackedStream {
    std::vector<uint8_t> decoded;
    int first = 0;
    std::vector<std::pair<int, int>> pairs;
  };
  const PackedStream* packed_stream(int stream, uint64_t offset, size_t section);

  KorPdfDocument& doc_;
  FileSections sections_;
  bool headers_scanned_ = false;
  std::vector<std::pair<int, uint64_t>> headers_;  // sorted
  std::map<uint64_t, PackedStream> packed_;        // by the stream's offset
};

}  // namespace KorExtract
