#include "pdf/revision_pages.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/limits.h"
#include "pdf/page_tree_objects.h"

namespace KorExtract {

namespace {

using Definition = ObjectRevisions::Definition;

[[noreturn]] void too_many_kids() {
  throw std::runtime_error("the page trees of the file's revisions hold too many pages to follow");
}

// The page trees of the revisions in the order of the file's sections, each walked by the one
// page walk with that revision's reader. A revision whose reader reads every object the last
// walk read as that walk did (the same definitions, or others with the same text for the
// walk) has the same pages, and is not walked again.
class RevisionTrees {
 public:
  RevisionTrees(KorPdfDocument& doc, ObjectRevisions& revisions)
      : doc_(doc),
        revisions_(revisions),
        budget_(limits::revision_page_tree_budget(doc.size)) {}

  // The pages of section s's tree, as numbers in page order; false when s names no /Root or
  // its tree is the one walked last.
  bool walk(size_t s, std::vector<int>& pages) {
    if (walked_ && !stale_ && !same_reading(s)) stale_ = true;
    checked_to_ = s;
    const int root = KorPdfDocument::parse_ref_id_after_key(
        revisions_.sections().sections()[s].dict, "/Root");
    if (root <= 0) return false;
    if (walked_ && !stale_ && root == last_root_) return false;
    walked_ = true;
    stale_ = false;
    last_root_ = root;
    view_end_ = revisions_.sections().view_end(s);
    read_.clear();
    packed_in_.clear();
    pages.clear();
    PageTreeObjects tree(doc_, [this, s](int num) { return read(s, num); });
    const int top = tree.root_of(root);
    if (top <= 0) return true;
    const bool whole = walk_pages(
        tree, top, budget_, [&](int page, int, size_t) { pages.push_back(page); },
        [](int, int, size_t) {});
    if (!whole) too_many_kids();
    return true;
  }

 private:
  // An object as one definition holds it, with its text for the walk once compared.
  struct Place {
    PageTreeObjects::Object obj;
    mutable std::optional<std::string> text;
  };

  // What the last walk read of one object: its definitions, and the one read.
  struct Reading {
    std::vector<Definition> defs;
    const Place* place = nullptr;
  };

  // num as section s's reader reads it (the first of its definitions there that reads),
  // kept for the next revision's comparison.
  PageTreeObjects::Object read(size_t s, int num) {
    Reading reading;
    reading.defs = revisions_.definitions_in(s, num);
    reading.place = &first_that_reads(num, reading.defs);
    for (const Definition& def : reading.defs) {
      if (def.packed()) packed_in_[def.stream].push_back(num);
    }
    const PageTreeObjects::Object obj = reading.place->obj;
    read_.insert_or_assign(num, std::move(reading));
    return obj;
  }

  const Place& first_that_reads(int num, const std::vector<Definition>& defs) {
    // Its text is made here: it is shared by every call, on any thread.
    static const Place kNone{std::make_shared<const KorPdfObject>(),
                             PageTreeObjects::walk_text(KorPdfObject())};
    for (const Definition& def : defs) {
      auto [it, added] = objects_.try_emplace(def);
      if (added) {
        it->second.obj = std::make_shared<const KorPdfObject>(revisions_.read(num, def, false));
      }
      if (!it->second.obj->empty()) return it->second;
    }
    return kNone;
  }

  // The text for the walk of an object as a place holds it, made when first compared.
  static const std::string& text_of(const Place& place) {
    if (!place.text) place.text = PageTreeObjects::walk_text(*place.obj);
    return *place.text;
  }

  // Whether section s reads what the last walk read as it did. An object is defined anew for
  // s only where a section between the last one looked at and s lists it, or the object
  // stream holding it, when s's chain ends where theirs did; otherwise every object is
  // looked at again.
  bool same_reading(size_t s) {
    const FileSections& sections = revisions_.sections();
    if (sections.view_end(s) != view_end_) {
      view_end_ = sections.view_end(s);
      spend(read_.size());
      for (const auto& [num, reading] : read_) {
        if (!reads_alike(s, num)) return false;
      }
      return true;
    }
    for (size_t u = checked_to_; u < s; ++u) {
      for (const XrefSectionEntry& e : sections.sections()[u].entries) {
        if (e.type == XrefSectionEntry::Type::free) continue;
        if (read_.count(e.num) != 0 && !reads_alike(s, e.num)) return false;
        if (const auto packed = packed_in_.find(e.num); packed != packed_in_.end()) {
          for (const int num : packed->second) {
            if (!reads_alike(s, num)) return false;
          }
        }
      }
    }
    return true;
  }

  // Whether section s reads num as the last walk did; a new definition with the same text
  // for the walk is taken as the one to compare later revisions with.
  bool reads_alike(size_t s, int num) {
    Reading& reading = read_.at(num);
    std::vector<Definition> defs = revisions_.definitions_in(s, num);
    if (defs == reading.defs) return true;
    const Place& now = first_that_reads(num, defs);
    if (text_of(now) != text_of(*reading.place)) return false;
    reading.defs = std::move(defs);
    reading.place = &now;
    return true;
  }

  void spend(size_t kids) {
    if (kids > budget_) too_many_kids();
    budget_ -= kids;
  }

  KorPdfDocument& doc_;
  ObjectRevisions& revisions_;
  size_t budget_;
  std::map<Definition, Place> objects_;  // by place, read once
  bool walked_ = false;
  bool stale_ = false;  // a revision looked at since the last walk reads its tree otherwise
  int last_root_ = 0;
  size_t view_end_ = 0;    // of the section walked last
  size_t checked_to_ = 0;  // sections before this one are taken into the comparison
  std::unordered_map<int, Reading> read_;            // every object the last walk read
  std::unordered_map<int, std::vector<int>> packed_in_;  // object stream to those read in it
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
