// Incremental updates: the original bytes, then new and replaced objects, one classic
// cross-reference section for them and a trailer chained to the section before it.
// The document members (get_max_obj_id, save_incremental_update) are declared in document.h;
// this header offers the layout that they and the page-content writers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KorExtract {

class KorPdfDocument;

// A save that must not go ahead and that the caller has to report, as opposed to one with
// nothing to write (an empty result). Raised for encrypted documents: an update written in
// the clear, under a trailer without /Encrypt, would leave the older objects unreadable.
class IncrementalSaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest offset a 20-byte cross-reference entry can hold (ten decimal digits).
inline constexpr uint64_t kMaxClassicXrefOffset = 9999999999ULL;

// Offset of the previous cross-reference section: the last "startxref" followed, after white
// space, by a decimal number of 0 or more. Never reads outside [data, data + size).
std::optional<uint64_t> find_previous_xref_offset(const uint8_t* data, size_t size);

// Whether the bytes at offset (after white space) begin a cross-reference section: "xref" or
// an object header. When they do not, opening repaired the index by scanning for objects, and
// an update must list every object itself: a reader that follows its section would otherwise
// find only the objects the update wrote.
bool previous_section_readable(const uint8_t* data, size_t size, uint64_t offset);

// Throws IncrementalSaveError when the document is encrypted.
void refuse_encrypted_document(const KorPdfDocument& doc);

// One object written by an update: its number and the offset of its first byte.
struct XrefEntry {
  int num = 0;
  uint64_t offset = 0;
};

// Appends "xref\n" and one subsection per run of consecutive numbers (entries sorted by
// number, a repeated number starts a new run). False, with out unchanged, when an offset does
// not fit ten digits or a number is below 1 (object 0 heads the free list).
bool append_xref_section(std::vector<uint8_t>& out, std::vector<XrefEntry> entries);

// Whether text ends in LF or CR.
inline bool ends_line(std::string_view text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// Builds one update in memory.
class IncrementalUpdateBuilder {
 public:
  // Starts the output as a copy of the file, followed by an LF when its last byte is neither
  // LF nor CR. extra_capacity is what the caller expects to append.
  IncrementalUpdateBuilder(const uint8_t* data, size_t size, size_t extra_capacity);

  // Records (num, current length): the entry points at what is appended next.
  void begin_object(int num);
  void append(std::string_view text);
  void append(const std::vector<uint8_t>& bytes);
  void append_number(long long value);

  size_t object_count() const { return entries_.size(); }

  // Adds an entry at its old offset for every object of offsets that nothing written replaces.
  void list_unwritten(const std::map<int, uint64_t>& offsets);

  // The section, then "trailer\n<< /Size S /Root R 0 R /Prev P" + further + " >>", then
  // startxref and %%EOF. Empty when an offset does not fit the section or S passes the
  // largest object number.
  std::vector<uint8_t> finish(long long size_entry, int root, uint64_t prev,
                              std::string_view further_entries);

 private:
  std::vector<uint8_t> out_;
  std::vector<XrefEntry> entries_;
};

// " /ID [...]", " /Info N G R" and, when the previous section is not a classic table,
// " /XRefStm P": the entries an object update carries over from the section at prev.
std::string further_trailer_entries(const uint8_t* data, size_t size, uint64_t prev);

}  // namespace KorExtract
