// One-page documents whose resources and font objects a test writes as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdf/document.h"

namespace korvane_test {

struct FixtureObject {
  int num;
  std::string text;            // the body, or a stream's dictionary entries
  bool is_stream = false;
  std::string data;            // stream data, written as given
  bool flate = false;          // compress the data and add /Filter /FlateDecode
};

// Catalog 1, page tree 2 holding the pages 3, 4, ... (one per entry of pages, each entry the
// page dictionary's extra text), then the given objects; opened as a file is.
std::shared_ptr<KorExtract::KorPdfDocument> pages_doc(const std::vector<std::string>& pages,
                                                      const std::vector<FixtureObject>& objects,
                                                      const std::string& tree_extra = "");

// One page whose resources are "<< /Font << /F1 5 0 R >> >>", with the given objects (the
// font is object 5).
std::shared_ptr<KorExtract::KorPdfDocument> one_font_doc(const std::vector<FixtureObject>& objects);

// A CMap stream body with one codespace section of the given "<lo> <hi>" pairs.
std::string codespace_cmap(const std::vector<std::string>& pairs);

}  // namespace korvane_test
