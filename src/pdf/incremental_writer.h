// Incremental updates: the original bytes, then new and replaced objects, one classic
// cross-reference section for them and a trailer chained to the section before it.
// The document members (get_max_obj_id, save_incremental_update) are declared in document.h;
// this header offers the layout that they and the page-content writers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KorExtract {

class KorPdfDocument;

// The largest offset a 20-byte cross-reference entry can hold (ten decimal digits).
inline constexpr uint64_t kMaxClassicXrefOffset = 9999999999ULL;

// Offset of the previous cross-reference section: the last "startxref" followed, after white
// space, by a decimal number of 0 or more. Never reads outside [data, data + size).
std::optional<uint64_t> find_previous_xref_offset(const uint8_t* data, size_t size);

// Whether the bytes at offset (after white space) begin a cross-reference section: "xref" or
// an object header. When they do not, opening repaired the index by scanning for objects, and
// an update must list every object itself: a reader that follows its section would otherwise
// find only the objects the update wrote. A section that merely looks readable is caught by
// reopening the update (update_reopens).
bool previous_section_readable(const uint8_t* data, size_t size, uint64_t offset);

// Whether a reader that follows the file's cross-reference data may miss objects that opening
// found: opening had to mend that data, or an offset it gives does not hold its object. Such
// a reader finds what an update lists, so an update of such a file lists every object, each
// at the place where its header stands.
bool index_needs_full_listing(KorPdfDocument& doc);

// The reason an encrypted document is not saved: an update written in the clear, under a
// trailer without /Encrypt, would mix clear objects into an encrypted file.
inline constexpr const char* kEncryptedSaveError =
    "cannot save an incremental update of an encrypted document: its objects are not "
    "decrypted, so new objects would be written in the clear";
// The reason an update is dropped when the library cannot read it back as it read the file.
inline constexpr const char* kUnreadableSaveError =
    "the incremental update would not reopen with the document's page count";

// One object written by an update: its number, generation and the offset of its first byte.
struct XrefEntry {
  int num = 0;
  uint64_t offset = 0;
  int gen = 0;
};

// Appends "xref\n" and one subsection per run of consecutive numbers (entries sorted by
// number, a repeated number starts a new run); each entry carries its object's generation.
// False, with out unchanged, when an offset does not fit ten digits, a generation does not fit
// five, or a number is below 1 (object 0 heads the free list).
bool append_xref_section(std::vector<uint8_t>& out, std::vector<XrefEntry> entries);

// The generation of the "N G obj" header that text begins with when N is num, else 0.
int header_generation(std::string_view text, int num);

// Whether bytes open as a document with expected_pages pages.
bool update_reopens(const std::vector<uint8_t>& bytes, size_t expected_pages);

// Runs build(false), or build(true) (every object listed) when the section at /Prev is not
// readable or the first result does not reopen: an update that lists only what it writes
// leans on the sections before it. Keeps the first result that reopens with the document's
// page count; otherwise empty, with the reason kept in the document.
std::vector<uint8_t> build_readable_update(
    KorPdfDocument& doc, const std::function<std::vector<uint8_t>(bool list_all)>& build,
    bool previous_readable);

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

  // Records (num, gen, current length): the entry points at what is appended next.
  void begin_object(int num, int gen = 0);
  void append(std::string_view text);
  void append(const std::vector<uint8_t>& bytes);
  void append_number(long long value);

  size_t object_count() const { return entries_.size(); }

  // Adds an entry for every object of the document's index, and every object only the header
  // scan finds, that nothing written replaces, at the place where its header stands and with
  // that header's generation.
  void list_unwritten(KorPdfDocument& doc);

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
// " /XRefStm P": the entries an update carries over from the section at prev.
std::string further_trailer_entries(const uint8_t* data, size_t size, uint64_t prev);

// The /Size of the trailer (or cross-reference stream) at prev, at most INT_MAX; 0 when none.
// An update never declares fewer objects than the section before it.
long long previous_trailer_size(const uint8_t* data, size_t size, uint64_t prev);

}  // namespace KorExtract
