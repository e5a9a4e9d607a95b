/*
 * Builds small in-memory PDFs from text pieces and opens them the way a file is opened. pages_doc
 * numbers the catalog 1, the page tree 2 and the pages from 3 upward, then adds the caller's
 * objects as plain objects, raw streams or compressed streams. one_font_doc is pages_doc with one
 * page whose resources point at font object 5, and codespace_cmap writes a CMap body with a single
 * codespace section.
 */
#include "support/font_fixtures.h"

#include "support/pdf_builder.h"

namespace korvane_test {

std::shared_ptr<KorExtract::KorPdfDocument> pages_doc(const std::vector<std::string>& pages,
                                                      const std::vector<FixtureObject>& objects,
                                                      const std::string& tree_extra) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Example: three pages give Kids 3 0 R 4 0 R 5 0 R and Count 3.
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  b.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                      " " + tree_extra + " >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    b.add_object(static_cast<int>(3 + i), "<< /Type /Page /Parent 2 0 R " + pages[i] + " >>");
  }
  for (const FixtureObject& o : objects) {
    if (!o.is_stream) {
      b.add_object(o.num, o.text);
    } else if (o.flate) {
      // The data is compressed before it is written, so the stored bytes differ from o.data while
      // the decoded stream equals it.
      b.add_stream(o.num, o.text + " /Filter /FlateDecode", flate_encode(to_bytes(o.data)));
    } else {
      b.add_stream(o.num, o.text, to_bytes(o.data));
    }
  }
  b.set_root(1);
  // A single cross-reference table makes the document one revision.
  b.write_xref_table();
  return KorExtract::KorPdfDocument::open_from_memory(b.bytes());
}

std::shared_ptr<KorExtract::KorPdfDocument> one_font_doc(const std::vector<FixtureObject>& objects) {
  // The page has no content stream, only the font resource.
  return pages_doc({"/Resources << /Font << /F1 5 0 R >> >>"}, objects);
}

std::string codespace_cmap(const std::vector<std::string>& pairs) {
  std::string s = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" +
                  std::to_string(pairs.size()) + " begincodespacerange\n";
  for (const std::string& p : pairs) s += p + "\n";
  return s + "endcodespacerange\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

}  // namespace korvane_test
