// The property lists that marked content names, read from a document: the /Properties of a
// page's resources and of the own resources of the forms it draws.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pdf/document.h"
#include "redact/content_rewriter.h"

namespace korvane {

// One page call's lookups; each /Properties dictionary is read once. Not shared between
// threads.
class DocumentPropertyLists : public MarkedContentPropertyLists {
 public:
  DocumentPropertyLists(KorExtract::KorPdfDocument& doc, int page_index)
      : doc_(doc), page_index_(page_index) {}

  std::optional<std::string> property_list(int form_id, const std::string& name) override;

 private:
  // A /Properties entry: an object number, or the dictionary written in place.
  struct Entry {
    int ref = 0;
    std::string dict;
  };
  using Entries = std::map<std::string, Entry>;

  static void read_entries(const std::string& dict, Entries& out);
  // The entries of the page's (form_id 0) or the form's /Properties; null when the form has
  // no resources of its own.
  std::shared_ptr<const Entries> entries(int form_id);

  KorExtract::KorPdfDocument& doc_;
  const int page_index_;
  std::map<int, std::shared_ptr<const Entries>> entries_;
};

}  // namespace korvane
