// Incremental updates: the original bytes, then new and replaced objects, one cross-reference
// section for them in the form of the section before it, and a trailer chained to that one.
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

#include "pdf/update_trailer.h"
#include "pdf/xref_section_writer.h"

namespace KorExtract {

class KorPdfDocument;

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
// The reason an update is dropped when it does not read back with the document's page count.
inline constexpr const char* kUnreadableSaveError =
    "the incremental update would not reopen with the document's page count";

// Whether an update whose highest new number is highest can be written: past the largest
// object number that PDF readers accept, it cannot, and the reason is kept in the document.
bool new_numbers_fit(KorPdfDocument& doc, long long highest);

// The generation of the "N G obj" header that text begins with when N is num, else 0.
int header_generation(std::string_view text, int num);

// The generation of object num where the document reads it from; 0 when it has no header of
// its own (an object in an object stream) or none is found.
int object_generation(KorPdfDocument& doc, int num);

// Runs build(false), or build(true) (every object listed) when previous_readable is false (no
// section to chain to, or an index a reader of the sections would not find whole) or the
// first result fails the check of update_check.h: an update that lists only what it writes
// leans on the sections before it. Keeps the first result that passes; otherwise empty, with
// what failed kept as the document's save error. trailer is the plan both builds follow.
std::vector<uint8_t> build_readable_update(
    KorPdfDocument& doc, const std::function<std::vector<uint8_t>(bool list_all)>& build,
    bool previous_readable, const UpdateTrailer& trailer);

// Whether the update replaces object num packed: the trailer plan packs replaced objects and
// the file holds num in an object stream, not at an offset.
bool replaces_packed(KorPdfDocument& doc, const UpdateTrailer& trailer, int num);

// The value of the complete object text "num 0 obj ... endobj" (without header and "endobj"),
// for an object stream; none for another number or generation, or a stream.
std::optional<std::string_view> packable_value(std::string_view text, int num);

// Whether text ends in LF or CR.
inline bool ends_line(std::string_view text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// Builds one update in memory.
class IncrementalUpdateBuilder {
 public:
  // Starts the output as a copy of the document's file, followed by an LF when its last byte
  // is neither LF nor CR. extra_capacity is what the caller expects to append. The offsets
  // the update states count from the document's offset base, as the file's own do.
  IncrementalUpdateBuilder(const KorPdfDocument& doc, size_t extra_capacity);

  // Records (num, gen, current length): the entry points at what is appended next.
  void begin_object(int num, int gen = 0);
  void append(std::string_view text);
  void append(const std::vector<uint8_t>& bytes);
  void append_number(long long value);
  // Object num, given by its value, goes into an object stream that finish writes after the
  // objects appended (generation 0, numbered after every other object of the update).
  void add_packed(int num, std::string_view value);

  size_t object_count() const { return entries_.size(); }

  // Adds an entry for every object of the document's index, and every object only the header
  // scan finds, that nothing written replaces, at the place where its header stands and with
  // that header's generation; with packed, one for every object in an object stream too (which
  // only a cross-reference stream can list).
  void list_unwritten(KorPdfDocument& doc, bool packed);

  // Adds, for every number from the lowest written up to last that nothing written replaces,
  // the entry the document's index gives it: in the file (with its header's generation), in
  // an object stream, or free. A cross-reference stream then lists one run. Some readers
  // (MuPDF, which the editor document runs on) walk every run of the newest section at each
  // look-up: an update of one object per page cost the editor's pass over a 1221-page file
  // 3.2e9 instructions, one run 0.4e9. Only for a section in stream form, since a table
  // cannot place an object in an object stream; and only while the numbers between are not
  // far more than the objects the file holds (limits.h).
  void list_between(KorPdfDocument& doc, long long last);

  // The object stream of the packed objects, if any, then the section in the trailer's form,
  // then startxref and %%EOF. A classic table is followed by
  // "trailer\n<< /Size S /Root R [/Prev P]" + kept + " >>"; a cross-reference stream takes the
  // number after every other object of the update and holds the same entries. S is one above
  // the highest number, at least the newest trailer's /Size where
  // readers accept that. Empty when an entry cannot be written or a number passes the largest
  // object number.
  std::vector<uint8_t> finish(long long next_free, const UpdateTrailer& trailer);

 private:
  void write_object_stream(int num);

  std::vector<uint8_t> out_;
  std::vector<XrefEntry> entries_;
  uint64_t offset_base_;
  std::vector<std::pair<int, std::string>> packed_;
};

}  // namespace KorExtract
