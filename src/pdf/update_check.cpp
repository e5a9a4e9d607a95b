/*
 * Checks an update by opening the updated bytes as a separate document and reading it the way a
 * reader that trusts cross-reference data would. It looks at the section that the new file's
 * "startxref" names and compares it with the original document and the planned trailer. In order,
 * it checks the offset base, where the section stands, every object entry it lists, /Prev, the
 * catalog and the kept trailer entries; the page count is compared last. The first fault found is
 * returned as a sentence, and an empty string means the update reads like the document.
 */
#include "pdf/update_check.h"

#include <memory>
#include <optional>
#include <string_view>

#include "pdf/document.h"
#include "pdf/incremental_writer.h"
#include "pdf/object_headers.h"
#include "pdf/startxref.h"
#include "pdf/update_trailer.h"
#include "pdf/xref_sections.h"

namespace KorExtract {

namespace {

// Whether the header of object num, generation gen, begins at offset (after white space).
bool object_begins_at(const KorPdfDocument& doc, uint64_t offset, int num, int gen) {
  // The object number is checked first; the generation is then read from at most 160 bytes
  // starting at the offset.
  if (!object_header_at(doc.data, doc.size, offset, num)) return false;
  const std::string_view text(reinterpret_cast<const char*>(doc.data), doc.size);
  return header_generation(text.substr(static_cast<size_t>(offset), 160), num) == gen;
}

std::string where_listed(const XrefSectionEntry& e) { return "object " + std::to_string(e.num); }

// The fault of the section that the new file's "startxref" names, read from reopened.
std::string section_fault(const KorPdfDocument& doc, KorPdfDocument& reopened,
                          const UpdateTrailer& trailer) {
  const StartxrefTail tail = find_startxref(reopened.data, reopened.size);
  // A final "startxref" without a number counts as naming no section, just as one that is missing.
  if (!tail.offset || tail.final_unreadable) return "the update's \"startxref\" names no section";
  if (reopened.offset_base != doc.offset_base) {
    return "the update's offsets count from another place than the file's own";
  }
  XrefSectionReader reader(reopened);
  const XrefSection section = reader.read(*tail.offset);
  // A section that starts before the old file's end is one of the file's own sections rather than
  // the update's.
  if (!section.usable() || section.start < doc.size || section.damaged) {
    return "no cross-reference section of the update stands where its \"startxref\" says";
  }
  // Remembers the last object stream confirmed, so a run of entries in the same stream looks it up
  // only once.
  int checked_stream = 0;
  for (const XrefSectionEntry& e : section.entries) {
    if (e.type == XrefSectionEntry::Type::in_use &&
        !object_begins_at(reopened, e.offset, e.num, e.gen)) {
      return where_listed(e) + " is not where the update's cross-reference section says";
    }
    // An object in an object stream is found through that stream's own entry.
    if (e.type == XrefSectionEntry::Type::packed && e.stream != checked_stream) {
      if (!reopened.object_offset(e.stream)) {
        return where_listed(e) + " lies in object stream " + std::to_string(e.stream) +
               ", which the new file does not hold";
      }
      checked_stream = e.stream;
    }
  }
  if (section.prev != trailer.prev) {
    return trailer.prev ? "the update's /Prev does not name the file's newest section"
                        : "the update names a /Prev the file's damaged sections cannot follow";
  }
  if (trailer.prev && !reader.read(*trailer.prev, false).usable()) {
    return "the update's /Prev does not reach the file's own sections";
  }
  // Passing -1 as the header generation turns a /Root that names another object into "N -1 R", so
  // the comparison fails.
  if (catalog_reference(section.dict, doc.root_id, -1) != trailer.root) {
    return "the update's trailer does not name the file's catalog";
  }
  if (kept_trailer_entries(section.dict) != trailer.kept) {
    return "the update's trailer does not keep the file's /Info, /ID and /Encrypt";
  }
  return {};
}

}  // namespace

std::string update_fault(KorPdfDocument& doc, std::vector<uint8_t>& bytes,
                         const UpdateTrailer& trailer) {
  // The new document reads bytes' buffer in place, so bytes must not be resized while reopened is
  // in use.
  const std::shared_ptr<KorPdfDocument> reopened = KorPdfDocument::open_in_place(bytes.data(), bytes.size());
  std::string fault = section_fault(doc, *reopened, trailer);
  // Pages are counted only when the section checks passed, and a mismatch gives the general
  // unreadable-save message.
  if (fault.empty() && reopened->count_pages() != doc.count_pages()) {
    fault = kUnreadableSaveError;
  }
  return fault;
}

}  // namespace KorExtract
