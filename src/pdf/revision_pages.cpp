#include "pdf/revision_pages.h"

#include <stdexcept>
#include <vector>

#include "pdf/limits.h"

namespace KorExtract {

namespace {

using Definition = ObjectRevisions::Definition;

// What a revision's reader takes an object of its page tree for.
struct TreeObject {
  enum class Kind { other, page, node } kind = Kind::other;
  std::vector<int> kids;
};

class RevisionTrees {
 public:
  RevisionTrees(KorPdfDocument& doc, ObjectRevisions& revisions)
      : doc_(doc),
        revisions_(revisions),
        budget_(limits::revision_page_tree_budget(doc.size)) {}

  // The pages of section s's tree, as numbers in page order; false when s names no /Root or
  // its tree is the one walked last (its catalog and nodes as they were).
  bool walk(size_t s, std::vector<int>& pages) {
    const int root = KorPdfDocument::parse_ref_id_after_key(
        revisions_.sections().sections()[s].dict, "/Root");
    if (root <= 0) return false;
    if (walked_any_ && root == last_root_ && same_nodes(s)) return false;
    walked_any_ = false;
    last_nodes_.clear();
    pages.clear();
    Definition catalog_place;
    const KorPdfObject catalog = read(s, root, catalog_place);
    if (catalog.empty()) return true;
    walked_any_ = true;
    last_root_ = root;
    last_nodes_.emplace(root, catalog_place);
    // An explicit stack in reverse kid order: depth first, in /Kids order, as the page list.
    std::vector<int> pending{KorPdfDocument::parse_ref_id_after_key(catalog.dict, "/Pages")};
    std::set<int> expanded;
    while (!pending.empty()) {
      const int id = pending.back();
      pending.pop_back();
      Definition place;
      const TreeObject& object = tree_object(s, id, place);
      if (object.kind == TreeObject::Kind::page) {
        pages.push_back(id);
        continue;
      }
      if (object.kind != TreeObject::Kind::node || !expanded.insert(id).second) continue;
      last_nodes_.emplace(id, place);
      if (object.kids.size() > budget_) {
        throw std::runtime_error(
            "the page trees of the file's revisions hold too many pages to follow");
      }
      budget_ -= object.kids.size();
      pending.insert(pending.end(), object.kids.rbegin(), object.kids.rend());
    }
    return true;
  }

 private:
  // num as section s's reader reads it: the first of its definitions there that reads.
  KorPdfObject read(size_t s, int num, Definition& place) {
    for (const Definition& def : revisions_.definitions_in(s, num)) {
      KorPdfObject obj = revisions_.read(num, def, false);
      if (!obj.empty()) {
        place = def;
        return obj;
      }
    }
    return {};
  }

  const TreeObject& tree_object(size_t s, int num, Definition& place) {
    static const TreeObject kNone;
    if (num <= 0) return kNone;
    const std::vector<Definition> defs = revisions_.definitions_in(s, num);
    for (const Definition& def : defs) {
      auto [it, added] = objects_.try_emplace(def);
      if (added) {
        const KorPdfObject obj = revisions_.read(num, def, false);
        if (!obj.empty() && !obj.has_stream && !obj.dict.empty()) {
          if (KorPdfDocument::is_page_object(obj.dict)) {
            it->second.kind = TreeObject::Kind::page;
          } else {
            it->second.kind = TreeObject::Kind::node;
            it->second.kids = doc_.parse_ref_array_after_key(obj.dict, "/Kids");
          }
        }
      }
      if (it->second.kind != TreeObject::Kind::other) {
        place = def;
        return it->second;
      }
    }
    return kNone;
  }

  // Whether section s reads the catalog and every node of the last tree where it read them.
  bool same_nodes(size_t s) {
    for (const auto& [num, place] : last_nodes_) {
      const std::vector<Definition> defs = revisions_.definitions_in(s, num);
      if (defs.empty() || !(defs.front() == place)) return false;
    }
    return true;
  }

  KorPdfDocument& doc_;
  ObjectRevisions& revisions_;
  size_t budget_;
  std::map<Definition, TreeObject> objects_;  // by place, read once
  bool walked_any_ = false;
  int last_root_ = 0;
  std::map<int, Definition> last_nodes_;  // the catalog and nodes of the last tree walked
};

}  // namespace

std::map<int, std::set<int>> pages_at_positions_in_revisions(KorPdfDocument& doc,
                                                            ObjectRevisions& revisions,
                                                            const std::set<int>& positions) {
  std::map<int, std::set<int>> out;
  if (positions.empty()) return out;
  RevisionTrees trees(doc, revisions);
  std::vector<int> pages;
  for (size_t s = 0; s < revisions.sections().sections().size(); ++s) {
    if (!trees.walk(s, pages)) continue;
    for (const int index : positions) {
      if (index < 0 || static_cast<size_t>(index) >= pages.size()) continue;
      const int num = pages[static_cast<size_t>(index)];
      const bool newest = static_cast<size_t>(index) < doc.page_ids.size() &&
                          doc.page_ids[static_cast<size_t>(index)] == num;
      if (!newest) out[index].insert(num);
    }
  }
  return out;
}

}  // namespace KorExtract
