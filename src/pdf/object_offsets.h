// Where each object of the file begins: object number to byte offset, as one flat table sorted
// by number. A file of millions of objects costs 16 bytes an object here, where an ordered map
// cost about 64 and a node allocation each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace KorExtract {

class ObjectOffsets {
 public:
  using value_type = std::pair<int, uint64_t>;
  using const_iterator = std::vector<value_type>::const_iterator;
  using iterator = const_iterator;
  using const_reverse_iterator = std::vector<value_type>::const_reverse_iterator;

  ObjectOffsets() = default;
  ObjectOffsets(const std::map<int, uint64_t>& offsets);  // NOLINT: taken like the map it was
  ObjectOffsets& operator=(const std::map<int, uint64_t>& offsets);

  // Records num at offset unless num is recorded already: the first record of a number wins,
  // as the newest cross-reference section is read first. Ascending numbers are appended; the
  // others wait in a small ordered tail that is merged in once it holds an eighth of the table,
  // so sections in any order cost O(n log n) in all. The hint is not needed.
  void emplace(int num, uint64_t offset);
  void emplace_hint(const_iterator, int num, uint64_t offset) { emplace(num, offset); }
  // Records num at offset, replacing an earlier record of num.
  void insert_or_assign(int num, uint64_t offset);
  // Merges the tail in; called once the file's sections are read, since only a sealed table
  // may be walked from several threads (the walks below seal a table left unsealed).
  void seal() const;
  void reserve(size_t entries) { entries_.reserve(entries); }

  size_t size() const { return entries_.size() + tail_.size(); }
  bool empty() const { return size() == 0; }
  void clear();

  // Looking a number up never changes the table.
  bool contains(int num) const { return lookup(num) != nullptr; }
  size_t count(int num) const { return contains(num) ? 1 : 0; }
  // The offset of num, null when not recorded.
  const uint64_t* lookup(int num) const;
  // Throws std::out_of_range for a number not recorded.
  uint64_t at(int num) const;

  // In number order, over a sealed table.
  const_iterator find(int num) const;
  const_iterator begin() const;
  const_iterator end() const { return entries_.end(); }
  const_reverse_iterator rbegin() const;
  const_reverse_iterator rend() const { return entries_.rend(); }

  // Changing one number in place (tests and tools), a linear cost each.
  uint64_t& operator[](int num);
  size_t erase(int num);

  bool operator==(const ObjectOffsets& other) const;
  bool operator==(const std::map<int, uint64_t>& other) const;

 private:
  // Sorted and unique, no number of the tail among them. Mutable so that a walk can seal.
  mutable std::vector<value_type> entries_;
  mutable std::map<int, uint64_t> tail_;
};

}  // namespace KorExtract
