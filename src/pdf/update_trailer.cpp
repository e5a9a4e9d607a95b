#include "pdf/update_trailer.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/header_offset.h"
#include "pdf/incremental_writer.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_values.h"
#include "pdf/startxref.h"
#include "pdf/xref_sections.h"
#include "pdf/xref_table_lines.h"

namespace KorExtract {

namespace {

// The value of the dictionary's own entry key; kind kNone when it has none.
PdfValue own_value(std::string_view dict, std::string_view key) {
  const std::optional<PdfDictEntry> entry = find_dict_entry(dict, key);
  return entry ? entry->value : PdfValue{};
}

// " key value" for a value that is a reference or a direct dictionary, as the dictionary
// states it; nothing for any other value.
void keep_reference_or_dictionary(std::string_view dict, std::string_view key, std::string& out) {
  const PdfValue value = own_value(dict, key);
  if (value.kind == PdfValueKind::kDict && reads_as_one_value(value.text_in(dict))) {
    out.append(" ").append(key).append(" ").append(value.text_in(dict));
  } else if (value.kind == PdfValueKind::kReference && value.ref_num > 0) {
    out.append(" ").append(key).append(" ");
    out += std::to_string(value.ref_num) + " " + std::to_string(value.ref_gen) + " R";
  }
}

}  // namespace

std::string kept_trailer_entries(std::string_view dict) {
  std::string out;
  const PdfValue id = own_value(dict, "/ID");
  // Read by the value reader, strings passed over: a binary /ID string may hold "]". A value
  // that only a mending reader makes out (a string that never closes) would make the update's
  // own trailer unreadable, so it is not copied.
  if (id.kind == PdfValueKind::kArray && reads_as_one_value(id.text_in(dict))) {
    out.append(" /ID ").append(id.text_in(dict));
  }
  keep_reference_or_dictionary(dict, "/Info", out);
  keep_reference_or_dictionary(dict, "/Encrypt", out);
  return out;
}

std::string catalog_reference(std::string_view dict, int root, int header_gen) {
  const PdfValue value = own_value(dict, "/Root");
  const int gen =
      value.kind == PdfValueKind::kReference && value.ref_num == root ? value.ref_gen : header_gen;
  return std::to_string(root) + " " + std::to_string(gen) + " R";
}

std::optional<UpdateTrailer> plan_update_trailer(KorPdfDocument& doc) {
  const int root = doc.root_id;
  const StartxrefTail tail = find_startxref(doc.data, doc.size);
  XrefSection named;
  if (tail.offset) named = XrefSectionReader(doc).read(*tail.offset, false);
  // Without a section to chain to only an index that opening mended from the object headers
  // can be listed whole in the update's place.
  if (!named.usable() && !doc.xref_damaged) {
    doc.set_save_error(
        "the file has no usable cross-reference section for an update to chain to");
    return std::nullopt;
  }
  if (root < 1) {
    doc.set_save_error("the document has no catalog (/Root) for the update's trailer to name");
    return std::nullopt;
  }
  UpdateTrailer trailer;
  // Readers that meet damage in a chain give up on it and repair the whole file: an update
  // chains only to a sound one, else it lists every object and names none of the sections.
  if (named.usable() && doc.xref_chain_sound) {
    trailer.prev = *tail.offset;
    trailer.as_stream = named.kind == XrefSectionKind::stream;
  }
  // The newest section's trailer; the one a repair reads when that section cannot be found.
  const bool newest_named = named.usable() && !tail.final_unreadable;
  std::string dict = newest_named ? named.dict : doc.repaired_trailer;
  {
    std::lock_guard<std::recursive_mutex> lock(doc.objstm_mutex);
    // Objects in object streams can only be listed by a cross-reference stream.
    if (!trailer.prev) {
      trailer.as_stream = find_name_after_key(dict, "/Type") == "XRef" ||
                          !doc.objstm_entries.empty();
    }
    trailer.pack_replaced = find_pdf_header(doc.data, doc.size) > 0 && !doc.objstm_entries.empty();
    if (trailer.pack_replaced) trailer.as_stream = true;
  }
  trailer.root = catalog_reference(dict, root, object_generation(doc, root));
  trailer.kept = kept_trailer_entries(dict);
  const PdfValue size = own_value(dict, "/Size");
  if (size.found()) {
    const char* end = nullptr;
    const long value = kv_strtol_bounded(dict.data() + size.begin, dict.data() + dict.size(), &end);
    trailer.previous_size = std::clamp<long>(value, 0, INT_MAX);
  }
  return trailer;
}

}  // namespace KorExtract
