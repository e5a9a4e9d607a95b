#include "pdfium/page_tree.h"

#include "pdfium/pdfium_limits.h"

namespace KvFpdf {
namespace {

// A node of the tree rather than a page: /Type /Pages, or no /Type and a /Kids array.
bool is_node(fz_context* ctx, pdf_obj* dict) {
  pdf_obj* type = pdf_dict_get(ctx, dict, PDF_NAME(Type));
  if (type != nullptr) return pdf_name_eq(ctx, type, PDF_NAME(Pages));
  return pdf_is_array(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Kids)));
}

// False when it was seen before: a tree that loops reaches its nodes again.
bool first_sight(fz_context* ctx, PageTree& tree, pdf_obj* obj) {
  const int num = pdf_to_num(ctx, obj);  // 0 for an object written in place
  if (num <= 0 || static_cast<size_t>(num) >= tree.seen.size()) return true;
  if (tree.seen[static_cast<size_t>(num)] != 0) return false;
  tree.seen[static_cast<size_t>(num)] = 1;
  return true;
}

bool push_node(fz_context* ctx, PageTree& tree, pdf_obj* node) {
  try {
    tree.frames.push_back(PageTree::Frame{node, pdf_dict_get(ctx, node, PDF_NAME(Kids)), 0, 0});
  } catch (...) {
    tree.out_of_memory = true;
    return false;
  }
  return true;
}

}  // namespace

void walk_page_tree(fz_context* ctx, pdf_document* doc, bool set_counts, PageTree& tree) {
  tree.root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
  if (!pdf_is_dict(ctx, tree.root)) {
    tree.root = nullptr;
    return;
  }
  try {
    tree.seen.assign(static_cast<size_t>(pdf_xref_len(ctx, doc)), 0);
  } catch (...) {
    tree.out_of_memory = true;
    return;
  }
  first_sight(ctx, tree, tree.root);
  if (!push_node(ctx, tree, tree.root)) return;
  size_t nodes = 1;
  while (!tree.frames.empty()) {
    PageTree::Frame& top = tree.frames.back();
    if (top.next >= pdf_array_len(ctx, top.kids)) {
      pdf_obj* node = top.node;
      const int pages = top.pages;
      tree.frames.pop_back();
      if (set_counts) pdf_dict_put_int(ctx, node, PDF_NAME(Count), pages);
      if (!tree.frames.empty()) tree.frames.back().pages += pages;
      continue;
    }
    const int kid_index = top.next++;
    pdf_obj* kid = pdf_array_get(ctx, top.kids, kid_index);
    if (!pdf_is_dict(ctx, kid) || !first_sight(ctx, tree, kid)) continue;
    if (++nodes > kMaxTreeNodes || tree.pages.size() >= kMaxTreePages) {
      tree.cut = true;
      return;
    }
    if (is_node(ctx, kid)) {
      if (!push_node(ctx, tree, kid)) return;
      continue;
    }
    try {
      tree.pages.push_back(TreePage{kid, top.node, kid_index});
    } catch (...) {
      tree.out_of_memory = true;
      return;
    }
    ++top.pages;
  }
}

}  // namespace KvFpdf
