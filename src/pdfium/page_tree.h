// A layer document's pages as its page tree holds them: found by walking the /Kids of every
// node, never by a /Count the file claims (a 600-byte file may claim ten billion pages).
#pragma once

#include <vector>

#include "pdfium/fpdf_internal.h"

namespace KvFpdf {

struct TreePage {
  pdf_obj* page;  // the page dictionary (borrowed from the document)
  pdf_obj* node;  // the node whose /Kids holds it
  int kid;        // its place in those /Kids
};

struct PageTree {
  pdf_obj* root = nullptr;  // the catalog's /Pages node, null when there is none
  std::vector<TreePage> pages;
  bool cut = false;  // stopped at kMaxTreePages pages or kMaxTreeNodes nodes
  bool out_of_memory = false;

  // The walk's own memory, kept here because the walk runs inside the guard, where nothing
  // may own an object with a destructor: the nodes being walked, and the objects seen.
  struct Frame {
    pdf_obj* node;
    pdf_obj* kids;
    int next;   // the next of its kids to look at
    int pages;  // pages found under it so far
  };
  std::vector<Frame> frames;
  std::vector<unsigned char> seen;
};

// Walks doc's page tree from the catalog's /Pages down every /Kids, in order: a node is a
// dictionary with /Type /Pages, or without /Type but with /Kids; any other dictionary is a
// page. A node met a second time is passed over. With set_counts, each node's /Count is set
// to the pages found under it. Call inside the layer's guard; tree is filled (it must be
// empty) and only MuPDF's errors leave the walk.
void walk_page_tree(fz_context* ctx, pdf_document* doc, bool set_counts, PageTree& tree);

}  // namespace KvFpdf
