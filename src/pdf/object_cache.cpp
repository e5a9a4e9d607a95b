/*
 * Keeps objects under a byte bound with least-recently-used eviction: entries_ holds each object
 * with its cost and an iterator to its node in uses_, find moves that node to the front, and
 * insert evicts from the back until the bound holds or one entry is left.
 */
#include "pdf/object_cache.h"

#include <utility>

namespace KorExtract {

ObjectCache::ObjectCache(size_t max_bytes) : max_bytes_(max_bytes) {}

size_t ObjectCache::cost(const KorPdfObject& object) {
  // The shared block holding the object, a hash node with its bucket, and a list node.
  constexpr size_t kOverhead = sizeof(KorPdfObject) + 16 + sizeof(Entry) + 32 + 3 * sizeof(void*);
  // A string of capacity up to 15 is counted as stored inline, costing nothing extra; capacity 100
  // costs 101, the terminator included.
  auto heap = [](size_t capacity, size_t inline_capacity) {
    return capacity > inline_capacity ? capacity + 1 : 0;
  };
  return kOverhead + heap(object.dict.capacity(), 15) + heap(object.body.capacity(), 15) +
         object.stream.capacity();
}

std::shared_ptr<const KorPdfObject> ObjectCache::find(int id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  uses_.splice(uses_.begin(), uses_, it->second.use);
  return it->second.object;
}

void ObjectCache::insert(int id, std::shared_ptr<const KorPdfObject> object) {
  // Erasing first keeps bytes_ from counting an old version of id twice.
  erase(id);
  const size_t bytes = cost(*object);
  uses_.push_front(id);
  entries_.emplace(id, Entry{std::move(object), bytes, uses_.begin()});
  bytes_ += bytes;
  while (bytes_ > max_bytes_ && uses_.size() > 1) erase(uses_.back());
}

size_t ObjectCache::erase(int id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return 0;
  bytes_ -= it->second.bytes;
  uses_.erase(it->second.use);
  entries_.erase(it);
  return 1;
}

void ObjectCache::clear() {
  entries_.clear();
  uses_.clear();
  bytes_ = 0;
}

}  // namespace KorExtract
