// What the newest revision still uses once a redaction's update is written: a stream that
// something other than the redacted drawings uses is never nulled or written over, and a
// property list that other content names keeps its replacement text.
#pragma once

#include <set>
#include <string>

#include "pdf/document.h"
#include "redact/form_copies.h"

namespace korvane {

struct KorStreamUses {
  std::set<int> used;                // the candidates something still uses
  std::set<std::string> named_lists; // the list names some content still names in a BDC
};

// Walks every reference of the file's objects from what stays drawn: the catalog (its
// structure tree and outlines aside), every page's entries and, for pages outside
// call_pages (indexes), their /Contents, and their resources when their content draws anything
// (content that is absent or decodes to nothing draws nothing); for the pages of the call and
// the form copies, their resources, where the forms that only redacted placements drew (the
// originals of forms' copies not in forms.kept) do not count. Page objects met on the way
// (an annotation's /P, a link's destination) are walked as pages, not through. The content of
// pages outside the call and of every form and pattern met is searched for BDC operators
// naming one of list_names. Throws std::runtime_error when the walk passes its bound.
KorStreamUses find_stream_uses(KorExtract::KorPdfDocument& doc, const std::set<int>& call_pages,
                               const KorRedactedForms& forms, const std::set<int>& candidates,
                               const std::set<std::string>& list_names);

}  // namespace korvane
