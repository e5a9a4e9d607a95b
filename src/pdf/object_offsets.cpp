/*
 * Keeps object-number-to-offset records in a sorted vector, plus an ordered map tail for numbers
 * that arrive out of order. Ascending numbers are appended straight to the vector. Lookups search
 * both parts without changing either. Walks, find, operator[], erase and comparisons first call
 * seal, which merges the tail into the vector. A number lives in only one of the two parts, which
 * lets seal merge two sorted runs and lets lookup stop at its first hit.
 */
#include "pdf/object_offsets.h"

#include <algorithm>
#include <stdexcept>

namespace KorExtract {

namespace {

// Orders by object number alone, so the lower_bound probes can pass offset 0 and the offset never
// affects a search or a merge.
bool number_less(const ObjectOffsets::value_type& a, const ObjectOffsets::value_type& b) {
  return a.first < b.first;
}

// The tail is merged in once it holds this share of the table, or this many entries at least.
constexpr size_t kTailShare = 8;
// With 100000 sorted entries the tail merges at 12500; below 32768 sorted entries the floor of
// 4096 governs.
constexpr size_t kTailFloor = 4096;

}  // namespace

ObjectOffsets::ObjectOffsets(const std::map<int, uint64_t>& offsets) { *this = offsets; }

ObjectOffsets& ObjectOffsets::operator=(const std::map<int, uint64_t>& offsets) {
  entries_.assign(offsets.begin(), offsets.end());
  tail_.clear();
  return *this;
}

void ObjectOffsets::emplace(int num, uint64_t offset) {
  if (tail_.empty() && (entries_.empty() || entries_.back().first < num)) {
    entries_.emplace_back(num, offset);
    return;
  }
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), value_type{num, 0}, number_less);
  // A number already in the vector keeps its first offset, and std::map::emplace likewise leaves a
  // number already in the tail unchanged.
  if (it != entries_.end() && it->first == num) return;
  tail_.emplace(num, offset);
  if (tail_.size() >= std::max(kTailFloor, entries_.size() / kTailShare)) seal();
}

void ObjectOffsets::insert_or_assign(int num, uint64_t offset) {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), value_type{num, 0}, number_less);
  if (it != entries_.end() && it->first == num) {
    it->second = offset;
    return;
  }
  const auto in_tail = tail_.find(num);
  if (in_tail != tail_.end()) {
    in_tail->second = offset;
    return;
  }
  emplace(num, offset);
}

void ObjectOffsets::seal() const {
  if (tail_.empty()) return;
  const size_t sorted = entries_.size();
  entries_.insert(entries_.end(), tail_.begin(), tail_.end());
  // The old prefix and the appended tail are each sorted and share no number, so one in-place
  // merge yields a sorted, unique table.
  std::inplace_merge(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(sorted),
                     entries_.end(), number_less);
  tail_.clear();
}

void ObjectOffsets::clear() {
  entries_.clear();
  tail_.clear();
}

// The pointer aims into the vector or the tail, so a later emplace, seal or clear can leave it
// dangling.
const uint64_t* ObjectOffsets::lookup(int num) const {
  const auto it = std::lower_bound(entries_.cbegin(), entries_.cend(), value_type{num, 0},
                                   number_less);
  if (it != entries_.cend() && it->first == num) return &it->second;
  const auto in_tail = tail_.find(num);
  return in_tail != tail_.end() ? &in_tail->second : nullptr;
}

uint64_t ObjectOffsets::at(int num) const {
  const uint64_t* offset = lookup(num);
  if (offset == nullptr) throw std::out_of_range("object number not recorded");
  return *offset;
}

ObjectOffsets::const_iterator ObjectOffsets::find(int num) const {
  seal();
  const auto it = std::lower_bound(entries_.cbegin(), entries_.cend(), value_type{num, 0},
                                   number_less);
  return it != entries_.cend() && it->first == num ? it : entries_.cend();
}

ObjectOffsets::const_iterator ObjectOffsets::begin() const {
  seal();
  return entries_.cbegin();
}

ObjectOffsets::const_reverse_iterator ObjectOffsets::rbegin() const {
  seal();
  return entries_.crbegin();
}

uint64_t& ObjectOffsets::operator[](int num) {
  seal();
  auto it = std::lower_bound(entries_.begin(), entries_.end(), value_type{num, 0}, number_less);
  // A missing number is inserted with offset 0 at its sorted place, shifting every later entry.
  if (it == entries_.end() || it->first != num) it = entries_.insert(it, value_type{num, 0});
  return it->second;
}

size_t ObjectOffsets::erase(int num) {
  seal();
  auto it = std::lower_bound(entries_.begin(), entries_.end(), value_type{num, 0}, number_less);
  if (it == entries_.end() || it->first != num) return 0;
  entries_.erase(it);
  return 1;
}

bool ObjectOffsets::operator==(const ObjectOffsets& other) const {
  seal();
  other.seal();
  return entries_ == other.entries_;
}

bool ObjectOffsets::operator==(const std::map<int, uint64_t>& other) const {
  seal();
  // Both sides are sorted with unique numbers, so a size check plus one element-by-element walk
  // decides equality.
  return entries_.size() == other.size() &&
         std::equal(entries_.begin(), entries_.end(), other.begin(),
                    [](const value_type& a, const std::pair<const int, uint64_t>& b) {
                      return a.first == b.first && a.second == b.second;
                    });
}

}  // namespace KorExtract
