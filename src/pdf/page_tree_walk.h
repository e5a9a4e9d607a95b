// The one walk of a page tree. The document core walks the file's objects with it as one
// reader reads them (page_tree_objects.h: its own reader for the page list, an earlier
// revision's for that revision's pages), and the page services (pdfium/page_tree.cpp) walk
// MuPDF's objects with it, so that every reader of the tree takes the same objects for pages,
// in the same order, with the same bounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace KorExtract {

// What a kid of a page-tree node is.
enum class PageTreeKid {
  page,
  node,   // an intermediate node, whose /Kids the walk enters
  other,  // neither: passed over (a font, an annotation, a catalog, a stream, a number)
};

// The rule for one kid: a dictionary with /Type /Page is a page and one with /Type /Pages a
// node; one with any other /Type is neither; one without /Type is a node when it has a /Kids
// array and a page when it has none. A stream, or anything that is no dictionary, is neither.
// type is the /Type name without its slash, empty when there is none or it is not a name.
inline PageTreeKid classify_page_tree_kid(bool is_dictionary, bool is_stream,
                                          std::string_view type, bool has_kids_array) {
  if (!is_dictionary || is_stream) return PageTreeKid::other;
  if (type == "Page") return PageTreeKid::page;
  if (type == "Pages") return PageTreeKid::node;
  if (!type.empty()) return PageTreeKid::other;
  return has_kids_array ? PageTreeKid::node : PageTreeKid::page;
}

// One node being walked: its kids, how many of them the budget let in, the next to look at,
// and the pages found under it so far.
template <class Node, class Kids>
struct PageWalkFrame {
  Node node;
  Kids kids;
  size_t taken;
  size_t next;
  size_t pages;
};

// Walks the tree from root, depth first in /Kids order. A page is listed each time it is met,
// so a page named twice is two pages; a node is entered once (first_entry), so a tree that
// loops, or a node that several parents name, ends. Every kid a node brings in is charged to
// budget, and kids past it are not looked at: nodes that share one large /Kids array would
// otherwise bring it in again and again. The root is taken by the same rule as a kid.
//
// Tree supplies:
//   PageTreeKid classify(Node);
//   bool first_entry(Node node, const Node* parent, size_t kid);  // false when entered before
//   Kids kids_of(Node); size_t kid_count(const Kids&); Node kid_at(const Kids&, size_t);
//   bool push(std::vector<PageWalkFrame<Node, Kids>>&, PageWalkFrame<Node, Kids>&&);
//   bool page(Node page, const Node* parent, size_t kid);  // false stops the walk
//   void node_done(Node node, size_t pages);               // after its last kid
// frames is the walk's stack (the caller owns it, so that a walk inside MuPDF's error guard
// holds no object with a destructor); it is left empty. Returns false when kids were left
// out for the budget.
template <class Tree, class Node, class Kids>
bool walk_page_tree(Tree& tree, Node root, size_t budget,
                    std::vector<PageWalkFrame<Node, Kids>>& frames) {
  frames.clear();
  bool whole = true;
  // The kids of node, as far as the budget goes, pushed as a frame; false when the stack
  // cannot grow (the tree's frames vector reports memory itself).
  auto enter = [&](Node node) {
    Kids kids = tree.kids_of(node);
    const size_t count = tree.kid_count(kids);
    const size_t taken = std::min(count, budget);
    if (taken < count) whole = false;
    budget -= taken;
    return tree.push(frames, PageWalkFrame<Node, Kids>{node, std::move(kids), taken, 0, 0});
  };
  switch (tree.classify(root)) {
    case PageTreeKid::page:
      tree.page(root, nullptr, 0);
      return true;
    case PageTreeKid::other:
      return true;
    case PageTreeKid::node:
      break;
  }
  if (!tree.first_entry(root, nullptr, 0) || !enter(root)) return whole;
  while (!frames.empty()) {
    PageWalkFrame<Node, Kids>& top = frames.back();
    if (top.next >= top.taken) {
      const Node node = top.node;
      const size_t pages = top.pages;
      frames.pop_back();
      tree.node_done(node, pages);
      if (!frames.empty()) frames.back().pages += pages;
      continue;
    }
    const size_t index = top.next++;
    const Node kid = tree.kid_at(top.kids, index);
    switch (tree.classify(kid)) {
      case PageTreeKid::page: {
        const Node parent = top.node;
        if (!tree.page(kid, &parent, index)) {
          frames.clear();
          return whole;
        }
        ++top.pages;
        break;
      }
      case PageTreeKid::node: {
        const Node parent = top.node;
        if (tree.first_entry(kid, &parent, index) && !enter(kid)) {
          frames.clear();
          return whole;
        }
        break;
      }
      case PageTreeKid::other:
        break;
    }
  }
  return whole;
}

}  // namespace KorExtract
