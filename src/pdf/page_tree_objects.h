// The page tree as one reader of the file reads its objects, for the one walk of
// page_tree_walk.h: the document's own reader gives the page list, the reader of an earlier
// revision the pages of that revision (revision_pages.h). What counts as a page, a node or
// neither, and what a node's kids are, is the same rule for every reader.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/page_tree_walk.h"
#include "pdf/pdf_object.h"

namespace KorExtract {

class KorPdfDocument;

class PageTreeObjects {
 public:
  using Object = std::shared_ptr<const KorPdfObject>;
  // Object num (1 or more) as the reader reads it; an empty object when it reads none.
  using Read = std::function<Object(int num)>;
  using Kids = std::shared_ptr<const std::vector<int>>;

  PageTreeObjects(KorPdfDocument& doc, Read read);

  // The node the catalog's /Pages names; 0 when it names none.
  int root_of(int catalog);

  // A dictionary with /Type /Page is a page, one with /Type /Pages a node (the name decoded,
  // given in place or through a reference); without /Type, a node when its /Kids is an array
  // and a page otherwise. A stream, or anything that is no dictionary, is neither.
  PageTreeKid classify(int id);

  // A node's kids in /Kids order: the references, and the dictionaries written in place as the
  // negative numbers the document serves them under (inline_objects.cpp); other items name
  // nothing. /Kids is an array in place or a reference to an array object, whose items are
  // read once however many nodes name it.
  Kids kids_of(int id);

  // The text of obj that this reading takes anything from: the values of its own /Type,
  // /Kids and /Pages, and its whole body when that is an array. Two versions of an object
  // with the same text here give the same tree.
  static std::string walk_text(const KorPdfObject& obj);

 private:
  Object read(int id);
  // The /Kids value of dict (a node's dictionary), null when it is no array.
  Kids kids_value(const std::string& dict);

  KorPdfDocument& doc_;
  Read read_;
  std::unordered_map<int, PageTreeKid> kinds_;  // each object classified once
  std::unordered_map<int, Kids> arrays_;        // /Kids array objects, by number
};

// Walks the tree from root (its catalog's /Pages node, or a page) depth first in /Kids order,
// as walk_page_tree does: page(id, parent, kid) for each page met, where parent is the node
// that named it (0 for the root itself) and kid its place among that node's kids, and
// node(id, parent, kid) for each node entered. At most budget kids are taken; the kids taken
// are deducted from it. Returns false when kids were left out for the budget.
bool walk_pages(PageTreeObjects& objects, int root, size_t& budget,
                const std::function<void(int, int, size_t)>& page,
                const std::function<void(int, int, size_t)>& node);

}  // namespace KorExtract
