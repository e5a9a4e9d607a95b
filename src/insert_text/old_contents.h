// The objects a page's /Contents names, as an insertion carries them into the page's new
// /Contents: those that readers of the update find, with any stream among them that no
// "endstream" closes written anew, closed, in the update.
#pragma once

#include <map>
#include <optional>

#include "pdf/document.h"
#include "pdf/incremental_types.h"

namespace Korvane {

// One per insertion call, used on one thread. What it learns of an object it keeps, so that
// pages sharing objects cost no more than one page.
class OldContentObjects {
 public:
  explicit OldContentObjects(KorExtract::KorPdfDocument& document) : document_(document) {}
  OldContentObjects(const OldContentObjects&) = delete;
  OldContentObjects& operator=(const OldContentObjects&) = delete;

  KorExtract::KorPdfDocument& document() { return document_; }

  // Whether the object num is found by the readers of the update: its header reads, and the
  // cross-reference data lists it in use, or the update lists it (an update of a file whose
  // index had to be mended lists every object found by its header). A missing or free object
  // draws nothing in any reader; kept in the new /Contents it was written as null, and readers
  // then dropped the page or its new text. A stream whose data is not closed by "endstream" is
  // kept to be written anew (rewritten).
  bool carried(int num);

  // The streams carried whose data no "endstream" closes, object number to complete object
  // text: the data as the document reads it, its length as /Length, then "endstream". Readers
  // that end such data at the next "endstream" of the file ran it on into the update, over the
  // new text.
  const KorExtract::ObjectTextMap& rewritten() const { return rewritten_; }

 private:
  bool listed(int num);

  KorExtract::KorPdfDocument& document_;
  std::optional<bool> lists_every_header_;
  std::map<int, bool> carried_;
  KorExtract::ObjectTextMap rewritten_;
};

}  // namespace Korvane
