// A layer document's pages, found by the page-tree walk the document core uses
// (pdf/page_tree_walk.h): the same objects are pages, in the same order, a page named twice is
// two pages, and a /Count the file claims is never trusted (a 600-byte file may claim ten
// billion pages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/page_tree_walk.h"
#include "pdfium/fpdf_internal.h"

namespace KvFpdf {

struct TreePage {
  pdf_obj* page;  // the page dictionary (borrowed from the document)
  pdf_obj* node;  // the node whose /Kids holds it; null when the catalog's /Pages is the page
  int kid;        // its place in those /Kids
};

struct PageTree {
  pdf_obj* root = nullptr;  // the catalog's /Pages, null when there is none
  std::vector<TreePage> pages;
  size_t wanted = SIZE_MAX;  // the walk stops once it has found this many pages
  bool cut = false;          // kids were left out for the walk's budget
  size_t budget = 0;         // that budget, in kids
  bool out_of_memory = false;

  // The walk's own memory, kept here because the walk runs inside the guard, where nothing
  // may own an object with a destructor: the nodes being walked, and the nodes entered.
  std::vector<KorExtract::PageWalkFrame<pdf_obj*, pdf_obj*>> frames;
  std::vector<unsigned char> entered;
};

// Walks doc's page tree from the catalog's /Pages, as the document core walks its own reading
// of the file, with the same budget of kids for the objects the document holds. With
// set_counts, each node's /Count is set to the pages found under it. Call inside the layer's
// guard; tree is filled (its pages must be empty) and only MuPDF's errors leave the walk.
void walk_page_tree(fz_context* ctx, pdf_document* doc, bool set_counts, PageTree& tree);

// What the rule of the walk makes of obj as a kid of a page-tree node.
KorExtract::PageTreeKid classify_kid(fz_context* ctx, pdf_obj* obj);

}  // namespace KvFpdf
