// The page services of a document of the core (Document.render_page, Document.get_drawings):
// the layer's document over the very bytes the core document holds, and its pages measured
// by the core's page geometry, so that every method of one Document answers about the same
// file and the same page box.
#pragma once

#include <memory>

#include "pdf/document.h"
#include "pdfium/fpdf.h"

namespace korvane {

struct LayerDocumentCloser {
  void operator()(FPDF_DOCUMENT document) const { FPDF_CloseDocument(document); }
};
struct LayerPageCloser {
  void operator()(FPDF_PAGE page) const { FPDF_ClosePage(page); }
};
using LayerDocument = std::unique_ptr<KvFpdfDocument, LayerDocumentCloser>;
using LayerPage = std::unique_ptr<KvFpdfPage, LayerPageCloser>;

// The layer's document over doc's bytes, which doc keeps; null with the layer's last error.
LayerDocument OpenCoreDocument(const std::shared_ptr<KorExtract::KorPdfDocument>& doc);

// Page page_index of doc's page list, loaded in layer_doc, a document over doc's bytes, and
// measured by doc's page geometry (KvFpdf_LoadIndexedPage); null with the layer's last error.
LayerPage LoadCorePage(FPDF_DOCUMENT layer_doc, KorExtract::KorPdfDocument& doc,
                       int page_index);

}  // namespace korvane
