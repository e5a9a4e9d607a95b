// Objects already read, kept for reuse up to a number of bytes: a file of millions of objects
// read one after another must not keep them all. Past the bound the least recently used go;
// whoever still holds one keeps it alive. Not locked itself: the document's object_cache_mutex
// guards it.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>

#include "pdf/pdf_object.h"

namespace KorExtract {

class ObjectCache {
 public:
  struct Entry {
    std::shared_ptr<const KorPdfObject> object;
    size_t bytes = 0;
    std::list<int>::iterator use;  // its place in the order of use
  };

  explicit ObjectCache(size_t max_bytes);

  // The kept object, now the most recently used; null when not kept.
  std::shared_ptr<const KorPdfObject> find(int id);
  // Keeps object under id (replacing what id held), then drops the least recently used while
  // the bound is exceeded, never the object just kept.
  void insert(int id, std::shared_ptr<const KorPdfObject> object);

  size_t count(int id) const { return entries_.count(id); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  size_t bytes() const { return bytes_; }
  size_t erase(int id);
  void clear();

  // The kept entries, (id, entry) pairs in no order.
  std::unordered_map<int, Entry>::const_iterator begin() const { return entries_.begin(); }
  std::unordered_map<int, Entry>::const_iterator end() const { return entries_.end(); }

  // What keeping an object costs: the object, its text and data, and the cache's own nodes.
  static size_t cost(const KorPdfObject& object);

 private:
  size_t max_bytes_;
  size_t bytes_ = 0;
  std::unordered_map<int, Entry> entries_;
  std::list<int> uses_;  // most recently used first
};

}  // namespace KorExtract
