#include "pdf/update_trailer.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "pdf/dict_text.h"
#include "pdf/dict_walk.h"
#include "pdf/document.h"
#include "pdf/header_offset.h"
#include "pdf/incremental_writer.h"
#include "pdf/number_readers.h"
#include "pdf/startxref.h"
#include "pdf/xref_sections.h"
#include "pdf/xref_table_lines.h"

namespace KorExtract {

namespace {

// Where the value of the dictionary's own entry key begins: the entries are walked, so that a
// key inside a nested dictionary (a direct /Info holding "/ID") is not taken.
size_t own_value_at(const std::string& dict, std::string_view key) {
  bool walked = false;
  size_t at = find_top_level_key(dict, key, walked);
  if (!walked) at = find_key_with_boundary(dict, std::string(key));
  if (at == std::string::npos) return at;
  return skip_text_space(dict, at + key.size());
}

// " key value" for a value that is a reference or a direct dictionary, copied whole; nothing
// for any other value.
void keep_reference_or_dictionary(const std::string& dict, std::string_view key,
                                  std::string& out) {
  const size_t at = own_value_at(dict, key);
  if (at >= dict.size()) return;
  if (dict.compare(at, 2, "<<") == 0) {
    const size_t end = dict_end_at(dict, at);
    // The trailer's own closing ">>" is not the direct dictionary's.
    if (end != std::string::npos && end < dict.size()) {
      out.append(" ").append(key).append(" ").append(dict, at, end - at);
    }
    return;
  }
  int num = 0, gen = 0;
  if (!kv_parse_obj_ref_bounded(dict.data() + at, dict.data() + dict.size(), num, gen)) return;
  out.append(" ").append(key).append(" ");
  out += std::to_string(num) + " " + std::to_string(gen) + " R";
}

}  // namespace

std::string kept_trailer_entries(std::string_view dict_text) {
  std::string out;
  const std::string dict(dict_text);
  const size_t id = own_value_at(dict, "/ID");
  if (id < dict.size() && dict[id] == '[') {
    // Balanced, strings skipped: a binary /ID string may hold "]".
    const size_t end = array_end_at(dict, id);
    if (end != std::string::npos && end < dict.size()) {
      out += " /ID ";
      out.append(dict, id, end - id);
    }
  }
  keep_reference_or_dictionary(dict, "/Info", out);
  keep_reference_or_dictionary(dict, "/Encrypt", out);
  return out;
}

std::string catalog_reference(std::string_view dict_text, int root, int header_gen) {
  const std::string dict(dict_text);
  const size_t at = own_value_at(dict, "/Root");
  int num = 0, gen = 0;
  if (at >= dict.size() ||
      !kv_parse_obj_ref_bounded(dict.data() + at, dict.data() + dict.size(), num, gen) ||
      num != root) {
    gen = header_gen;
  }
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
  const size_t size_at = own_value_at(dict, "/Size");
  if (size_at < dict.size()) {
    const char* end = nullptr;
    const long value = kv_strtol_bounded(dict.data() + size_at, dict.data() + dict.size(), &end);
    trailer.previous_size = std::clamp<long>(value, 0, INT_MAX);
  }
  return trailer;
}

}  // namespace KorExtract
