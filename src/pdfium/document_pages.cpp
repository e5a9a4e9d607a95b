/*
 * Opens the layer's document over the bytes a core document holds, with that document as their
 * holder, and loads its pages by the core's page list.
 */
#include "pdfium/document_pages.h"

namespace korvane {

LayerDocument OpenCoreDocument(const std::shared_ptr<KorExtract::KorPdfDocument>& doc) {
  return LayerDocument(KvFpdf_LoadHeldMemDocument(doc, doc->data, doc->size, nullptr));
}

LayerPage LoadCorePage(FPDF_DOCUMENT layer_doc, KorExtract::KorPdfDocument& doc,
                       int page_index) {
  return LayerPage(KvFpdf_LoadIndexedPage(layer_doc, doc, page_index));
}

}  // namespace korvane
