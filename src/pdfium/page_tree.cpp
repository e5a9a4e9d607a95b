/*
 * Walks the page tree under Root/Pages of a MuPDF document and gathers its leaf pages, each with
 * its parent and its position among that parent's kids, into a PageTree. MuTree supplies the MuPDF
 * object access and the callbacks that KorExtract::walk_page_tree is given, together with the
 * root, a kid budget and the frame stack. The walk and MuTree share the PageTree: entered marks
 * per object number, pages, and out_of_memory. The walk can also write each node's Count.
 */
#include "pdfium/page_tree.h"

#include "pdf/limits.h"

namespace KvFpdf {
namespace {

// MuPDF's objects for the shared walk. Nothing here may throw: memory that runs out is
// recorded and stops the walk.
class MuTree {
 public:
  MuTree(fz_context* ctx, bool set_counts, PageTree& tree)
      : ctx_(ctx), set_counts_(set_counts), tree_(tree) {}

  KorExtract::PageTreeKid classify(pdf_obj* obj) { return classify_kid(ctx_, obj); }

  // False when it was entered before: a tree that loops reaches its nodes again. A node
  // written in place cannot be reached again.
  bool first_entry(pdf_obj* node, pdf_obj* const*, size_t) {
    const int num = pdf_to_num(ctx_, node);
    // Direct objects (number 0) and numbers beyond the table sized from pdf_xref_len are not
    // tracked, so they are always let through.
    if (num <= 0 || static_cast<size_t>(num) >= tree_.entered.size()) return true;
    if (tree_.entered[static_cast<size_t>(num)] != 0) return false;
    tree_.entered[static_cast<size_t>(num)] = 1;
    return true;
  }

  pdf_obj* kids_of(pdf_obj* node) { return pdf_dict_get(ctx_, node, PDF_NAME(Kids)); }
  size_t kid_count(pdf_obj* kids) {
    const int count = pdf_array_len(ctx_, kids);
    // A missing or non-array Kids gives length 0, so no kids are visited.
    return count > 0 ? static_cast<size_t>(count) : 0;
  }
  pdf_obj* kid_at(pdf_obj* kids, size_t i) {
    return pdf_array_get(ctx_, kids, static_cast<int>(i));
  }

  bool push(std::vector<KorExtract::PageWalkFrame<pdf_obj*, pdf_obj*>>& frames,
            KorExtract::PageWalkFrame<pdf_obj*, pdf_obj*>&& frame) {
    try {
      frames.push_back(frame);
    } catch (...) {
      tree_.out_of_memory = true;
      return false;
    }
    return true;
  }

  bool page(pdf_obj* page, pdf_obj* const* parent, size_t kid) {
    try {
      tree_.pages.push_back(
          TreePage{page, parent != nullptr ? *parent : nullptr, static_cast<int>(kid)});
    } catch (...) {
      tree_.out_of_memory = true;
      return false;
    }
    // Returns false once wanted pages are gathered, which ends the walk early; with wanted 1 it
    // stops after the first page.
    return tree_.pages.size() < tree_.wanted;
  }

  void node_done(pdf_obj* node, size_t pages) {
    // Count becomes the number of pages found under the node, and it is written only when
    // set_counts is true.
    if (set_counts_) pdf_dict_put_int(ctx_, node, PDF_NAME(Count), static_cast<int64_t>(pages));
  }

 private:
  fz_context* ctx_;
  bool set_counts_;
  PageTree& tree_;
};

}  // namespace

KorExtract::PageTreeKid classify_kid(fz_context* ctx, pdf_obj* obj) {
  pdf_obj* type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
  return KorExtract::classify_page_tree_kid(
      pdf_is_dict(ctx, obj), pdf_is_stream(ctx, obj),
      pdf_is_name(ctx, type) ? pdf_to_name(ctx, type) : "",
      pdf_is_array(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Kids))));
}

void walk_page_tree(fz_context* ctx, pdf_document* doc, bool set_counts, PageTree& tree) {
  tree.root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
  // A missing or non-dictionary root leaves root null and nothing else filled.
  if (!pdf_is_dict(ctx, tree.root)) {
    tree.root = nullptr;
    return;
  }
  const int objects = pdf_xref_len(ctx, doc);
  try {
    tree.entered.assign(static_cast<size_t>(objects > 0 ? objects : 0), 0);
  } catch (...) {
    tree.out_of_memory = true;
    return;
  }
  // The kid budget grows with the object count taken from the cross-reference table.
  tree.budget = KorExtract::limits::page_tree_kid_budget(tree.entered.size());
  MuTree walker(ctx, set_counts, tree);
  // cut is true only when the walk returns false while memory held and fewer than wanted pages
  // were found.
  tree.cut = !KorExtract::walk_page_tree(walker, tree.root, tree.budget, tree.frames) &&
             !tree.out_of_memory && tree.pages.size() < tree.wanted;
}

}  // namespace KvFpdf
