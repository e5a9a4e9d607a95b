/*
 * Implements the index over two stores: a table indexed by number, whose slot n holds an entry
 * only when its first equals n, and an ordered map for negative numbers and numbers past the
 * table. Insertion tries the table first, widening it when the bound allows and moving over any
 * map entries it then covers, so that no number sits in both stores. Iteration runs through the
 * map's negative numbers, then the table, then the map's other numbers.
 */
#include "pdf/objstm_index.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace KorExtract {

void ObjStmIndex::clear() {
  dense_.clear();
  sparse_.clear();
  dense_count_ = 0;
}

size_t ObjStmIndex::next_present(size_t pos) const {
  while (pos < dense_.size() && !present(pos)) ++pos;
  return pos;
}

size_t ObjStmIndex::prev_present(size_t pos) const {
  while (pos > 0) {
    --pos;
    if (present(pos)) return pos;
  }
  // dense_.size() stands for "none", because 0 can itself be a present slot.
  return dense_.size();
}

ObjStmIndex::iterator ObjStmIndex::begin() {
  // Negative numbers sort below every table slot, so they come first.
  if (!sparse_.empty() && sparse_.begin()->first < 0) return iterator(this, sparse_.begin());
  const size_t first = next_present(0);
  if (first < dense_.size()) return iterator(this, first);
  // With no present slot, begin is the map's first non-negative number, or end.
  return iterator(this, sparse_.lower_bound(0));
}

ObjStmIndex::const_iterator ObjStmIndex::begin() const {
  return const_cast<ObjStmIndex*>(this)->begin();
}

ObjStmIndex::iterator ObjStmIndex::end() { return iterator(this, sparse_.end()); }

ObjStmIndex::const_iterator ObjStmIndex::end() const {
  return const_iterator(this, sparse_.end());
}

ObjStmIndex::iterator ObjStmIndex::find(int number) {
  if (covers(number)) {
    const size_t pos = static_cast<size_t>(number);
    return present(pos) ? iterator(this, pos) : end();
  }
  return iterator(this, sparse_.find(number));
}

ObjStmIndex::const_iterator ObjStmIndex::find(int number) const {
  return const_cast<ObjStmIndex*>(this)->find(number);
}

ObjStreamEntry& ObjStmIndex::at(int number) {
  auto it = find(number);
  if (it == end()) throw std::out_of_range("object-stream index: no such object number");
  return it->second;
}

const ObjStreamEntry& ObjStmIndex::at(int number) const {
  return const_cast<ObjStmIndex*>(this)->at(number);
}

bool ObjStmIndex::grow_to_cover(int number) {
  if (number < 0) return false;
  const size_t want = static_cast<size_t>(number) + 1;
  // The bound follows the entry count: with 100 entries it is max(4096, 404) = 4096, so number
  // 5000 stays in the map; with 2000 entries it is 8004.
  const size_t bound = std::max(kMinDenseLimit, 4 * (size() + 1));
  if (want > bound) return false;
  // Doubling keeps the cost of growing by one number at a time linear.
  const size_t old_size = dense_.size();
  // For example, an empty table asked to cover number 9 gets max(10, min(4096, 64)) = 64 slots.
  const size_t new_size = std::max(want, std::min(bound, std::max<size_t>(old_size * 2, 64)));
  dense_.resize(new_size, value_type{kAbsent, ObjStreamEntry{}});
  // Numbers the map held that the table now covers move into it.
  auto from = sparse_.lower_bound(static_cast<int>(old_size));
  // Past INT_MAX the cast would overflow, so every remaining map entry is taken.
  auto to = new_size > static_cast<size_t>(INT_MAX) ? sparse_.end()
                                                    : sparse_.lower_bound(static_cast<int>(new_size));
  for (auto it = from; it != to; ++it) {
    dense_[static_cast<size_t>(it->first)] = it->second;
    ++dense_count_;
  }
  sparse_.erase(from, to);
  return true;
}

std::pair<ObjStmIndex::iterator, bool> ObjStmIndex::emplace(int number,
                                                            const ObjStreamEntry& entry) {
  // A number already in the map is not moved into the table; try_emplace then finds it there and
  // reports it as not inserted.
  if (covers(number) || (!sparse_.count(number) && grow_to_cover(number))) {
    const size_t pos = static_cast<size_t>(number);
    if (present(pos)) return {iterator(this, pos), false};
    dense_[pos] = value_type{number, entry};
    ++dense_count_;
    return {iterator(this, pos), true};
  }
  auto [it, inserted] = sparse_.try_emplace(number, value_type{number, entry});
  return {iterator(this, it), inserted};
}

std::pair<ObjStmIndex::iterator, bool> ObjStmIndex::insert_or_assign(
    int number, const ObjStreamEntry& entry) {
  auto [it, inserted] = emplace(number, entry);
  if (!inserted) it->second = entry;
  return {it, inserted};
}

}  // namespace KorExtract
