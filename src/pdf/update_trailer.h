// What the trailer of an incremental update says, taken from the file it updates: the section
// it chains to, the form of its own section, and the entries it keeps from the newest trailer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace KorExtract {

class KorPdfDocument;

struct UpdateTrailer {
  // The newest cross-reference section as the file states its offset, named by /Prev; none
  // when opening had to mend the file's cross-reference data (its "startxref" points where no
  // section starts, a link of the chain leads nowhere or is no integer, a section is damaged).
  // An update without it lists every object itself.
  std::optional<uint64_t> prev;
  // The update's section is a cross-reference stream: the newest section is one, or the
  // update lists every object and some are in object streams.
  bool as_stream = false;
  // Objects the file holds in object streams are replaced in an object stream of the update:
  // readers repair a file whose header does not begin it (MuPDF does), and their repair takes
  // an object from an object stream over one that stands alone. The section is then a stream.
  bool pack_replaced = false;
  std::string root;         // the catalog reference, "N G R"
  std::string kept;         // " /ID [...]", " /Info ..." and " /Encrypt ..." where stated
  long long previous_size = 0;  // the newest trailer's /Size, 0 when it states none
};

// The trailer plan of an update of doc; none when the document has no catalog (the reason is
// kept as the document's save error).
std::optional<UpdateTrailer> plan_update_trailer(KorPdfDocument& doc);

// The entries an update keeps from a trailer (or cross-reference stream) dictionary, each as
// the dictionary states it: " /ID [...]" and " /Info ..." / " /Encrypt ..." (a reference or a
// direct dictionary). Only the dictionary's own entries count.
std::string kept_trailer_entries(std::string_view dict);

// The catalog reference for the update's /Root: the dictionary's own /Root when it names
// object root (its generation kept), else root with the generation of the catalog's header.
std::string catalog_reference(std::string_view dict, int root, int header_gen);

}  // namespace KorExtract
