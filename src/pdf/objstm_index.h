// Object number to its place in an object stream. A file's object numbers are mostly dense,
// so numbers up to a few times the entry count live in a table indexed by number and the rest
// in an ordered map. The interface is the part of std::map's that the readers use; iteration
// is in ascending number. Unlike std::map's, iterators are invalidated by insertions.
#pragma once

#include <cstddef>
#include <iterator>
#include <map>
#include <memory_resource>
#include <type_traits>
#include <utility>
#include <vector>

namespace KorExtract {

struct ObjStreamEntry {
  int stream_obj = 0;  // object number of the object stream holding the object
  int index = 0;       // position of the object's pair in that stream's header
};

class ObjStmIndex {
 public:
  using value_type = std::pair<int, ObjStreamEntry>;  // first: the object number

  template <bool Const>
  class Iter;
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  explicit ObjStmIndex(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : dense_(memory), sparse_(memory) {}

  size_t size() const { return dense_count_ + sparse_.size(); }
  bool empty() const { return size() == 0; }
  void clear();

  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;
  reverse_iterator rbegin();
  reverse_iterator rend();
  const_reverse_iterator rbegin() const;
  const_reverse_iterator rend() const;

  iterator find(int number);
  const_iterator find(int number) const;
  size_t count(int number) const {
    return covers(number) ? (present(static_cast<size_t>(number)) ? 1 : 0) : sparse_.count(number);
  }
  // std::out_of_range when the number has no entry.
  ObjStreamEntry& at(int number);
  const ObjStreamEntry& at(int number) const;
  // A new number gets a value-initialised entry.
  ObjStreamEntry& operator[](int number);
  // Inserts when the number has no entry; the bool says whether it did.
  std::pair<iterator, bool> emplace(int number, const ObjStreamEntry& entry);
  // emplace; the hint is accepted for std::map's sake and not needed.
  iterator emplace_hint(const const_iterator&, int number, const ObjStreamEntry& entry);
  std::pair<iterator, bool> insert_or_assign(int number, const ObjStreamEntry& entry);

 private:
  using SparseMap = std::pmr::map<int, value_type>;
  static constexpr int kAbsent = -1;  // dense_[n].first of a number n without entry
  // The table may cover numbers below this many, so it stays within a few times the entries.
  static constexpr size_t kMinDenseLimit = 4096;

  bool covers(int number) const {
    return number >= 0 && static_cast<size_t>(number) < dense_.size();
  }
  bool present(size_t pos) const { return dense_[pos].first == static_cast<int>(pos); }
  // The first present slot at or after pos, else dense_.size().
  size_t next_present(size_t pos) const;
  // The last present slot before pos, else dense_.size().
  size_t prev_present(size_t pos) const;
  // Widens the table to cover number when that keeps it within its bound.
  bool grow_to_cover(int number);

  std::pmr::vector<value_type> dense_;
  SparseMap sparse_;  // negative numbers, and numbers the table does not cover
  size_t dense_count_ = 0;
};

// Positions run over the negative numbers of the map, then the table, then the map's other
// numbers; the end is the map's end.
template <bool Const>
class ObjStmIndex::Iter {
  using Owner = std::conditional_t<Const, const ObjStmIndex, ObjStmIndex>;
  using MapIt =
      std::conditional_t<Const, SparseMap::const_iterator, SparseMap::iterator>;

 public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = ObjStmIndex::value_type;
  using difference_type = std::ptrdiff_t;
  using pointer = std::conditional_t<Const, const value_type*, value_type*>;
  using reference = std::conditional_t<Const, const value_type&, value_type&>;

  Iter() = default;
  template <bool C = Const, typename = std::enable_if_t<C>>
  Iter(const Iter<false>& other)  // NOLINT: iterator to const_iterator, as std::map allows
      : owner_(other.owner_), in_map_(other.in_map_), pos_(other.pos_), it_(other.it_) {}

  reference operator*() const { return in_map_ ? it_->second : owner_->dense_[pos_]; }
  pointer operator->() const { return &**this; }

  Iter& operator++() {
    if (!in_map_) {
      pos_ = owner_->next_present(pos_ + 1);
      if (pos_ == owner_->dense_.size()) enter_map_at(owner_->sparse_.lower_bound(0));
      return *this;
    }
    const bool was_negative = it_->first < 0;
    ++it_;
    if (was_negative && (it_ == owner_->sparse_.end() || it_->first >= 0)) {
      const size_t first = owner_->next_present(0);
      if (first < owner_->dense_.size()) enter_table_at(first);
    }
    return *this;
  }
  Iter operator++(int) {
    Iter old = *this;
    ++*this;
    return old;
  }
  Iter& operator--() {
    if (!in_map_) {
      const size_t prev = owner_->prev_present(pos_);
      if (prev < owner_->dense_.size()) {
        pos_ = prev;
      } else {
        enter_map_at(std::prev(owner_->sparse_.lower_bound(0)));
      }
      return *this;
    }
    if (it_ != owner_->sparse_.end() && it_->first < 0) {
      --it_;
      return *this;
    }
    if (it_ != owner_->sparse_.lower_bound(0)) {
      --it_;
      return *this;
    }
    const size_t last = owner_->prev_present(owner_->dense_.size());
    if (last < owner_->dense_.size()) {
      enter_table_at(last);
    } else {
      --it_;
    }
    return *this;
  }
  Iter operator--(int) {
    Iter old = *this;
    --*this;
    return old;
  }

  friend bool operator==(const Iter& a, const Iter& b) {
    if (a.owner_ != b.owner_ || a.in_map_ != b.in_map_) return false;
    return a.in_map_ ? a.it_ == b.it_ : a.pos_ == b.pos_;
  }

 private:
  friend class ObjStmIndex;
  template <bool>
  friend class Iter;

  Iter(Owner* owner, size_t pos) : owner_(owner), in_map_(false), pos_(pos) {}
  Iter(Owner* owner, MapIt it) : owner_(owner), in_map_(true), it_(it) {}
  void enter_map_at(MapIt it) {
    in_map_ = true;
    it_ = it;
  }
  void enter_table_at(size_t pos) {
    in_map_ = false;
    pos_ = pos;
  }

  Owner* owner_ = nullptr;
  bool in_map_ = true;
  size_t pos_ = 0;
  MapIt it_{};
};

inline ObjStreamEntry& ObjStmIndex::operator[](int number) {
  return emplace(number, ObjStreamEntry{}).first->second;
}
inline ObjStmIndex::iterator ObjStmIndex::emplace_hint(const const_iterator&, int number,
                                                       const ObjStreamEntry& entry) {
  return emplace(number, entry).first;
}
inline ObjStmIndex::reverse_iterator ObjStmIndex::rbegin() { return reverse_iterator(end()); }
inline ObjStmIndex::reverse_iterator ObjStmIndex::rend() { return reverse_iterator(begin()); }
inline ObjStmIndex::const_reverse_iterator ObjStmIndex::rbegin() const {
  return const_reverse_iterator(end());
}
inline ObjStmIndex::const_reverse_iterator ObjStmIndex::rend() const {
  return const_reverse_iterator(begin());
}

}  // namespace KorExtract
