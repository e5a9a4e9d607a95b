#include "pdfium/document_pages.h"

namespace korvane {

LayerDocument OpenCoreDocument(const std::shared_ptr<KorExtract::KorPdfDocument>& doc) {
  return LayerDocument(KvFpdf_LoadHeldMemDocument(doc, doc->data, doc->size, nullptr));
}

LayerPage LoadCorePage(FPDF_DOCUMENT layer_doc, KorExtract::KorPdfDocument& doc,
                       int page_index) {
  LayerPage page(FPDF_LoadPage(layer_doc, page_index));
  if (!page || page_index < 0 || static_cast<size_t>(page_index) >= doc.page_ids.size()) {
    return page;
  }
  if (doc.page_ids[static_cast<size_t>(page_index)] == KvFpdfPage_GetObjectNumber(page.get())) {
    KvFpdfPage_SetGeometry(page.get(), doc.get_page_geometry(page_index));
  }
  return page;
}

}  // namespace korvane
