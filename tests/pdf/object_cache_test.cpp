// The cache of objects read stays within its bytes, letting the least recently used go.
#include "pdf/object_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace KorExtract {
namespace {

// The body size sets the object's cost, so tests can size entries against the cache's byte bound.
std::shared_ptr<const KorPdfObject> object_of(int num, size_t body_bytes) {
  KorPdfObject obj;
  obj.num = num;
  obj.body = std::string(body_bytes, 'x');
  return std::make_shared<const KorPdfObject>(std::move(obj));
}

TEST(ObjectCache, KeepsTheRecentlyUsedWithinItsBytes) {
  const size_t one = ObjectCache::cost(*object_of(1, 1000));
  // The bound is exactly three 1000-byte objects.
  ObjectCache cache(3 * one);
  for (int id = 1; id <= 3; ++id) cache.insert(id, object_of(id, 1000));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.bytes(), 3 * one);
  ASSERT_NE(cache.find(1), nullptr);  // 1 is now the most recent, 2 the least
  // The fourth insert goes over the bound and evicts 2, the least recently used.
  cache.insert(4, object_of(4, 1000));
  EXPECT_EQ(cache.count(2), 0u);
  for (int id : {1, 3, 4}) EXPECT_EQ(cache.count(id), 1u) << id;
  EXPECT_LE(cache.bytes(), 3 * one);
}

TEST(ObjectCache, AnObjectAboveTheBoundIsKeptAlone) {
  ObjectCache cache(ObjectCache::cost(*object_of(1, 1000)));
  cache.insert(1, object_of(1, 1000));
  const auto held = cache.find(1);
  // An object costing more than the whole bound is still stored, and every other entry is evicted
  // to make room.
  cache.insert(2, object_of(2, 100000));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.count(2), 1u);
  EXPECT_EQ(held->body.size(), 1000u);  // a holder keeps what the cache let go
}

TEST(ObjectCache, ReplacingAndErasingAccountForBytes) {
  ObjectCache cache(size_t(1) << 20);
  cache.insert(1, object_of(1, 5000));
  // Inserting an existing id replaces it, so the byte count reflects only the new object's cost.
  cache.insert(1, object_of(1, 100));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.bytes(), ObjectCache::cost(*object_of(1, 100)));
  EXPECT_EQ(cache.find(1)->body.size(), 100u);
  // erase returns how many entries it removed, and their bytes are subtracted.
  EXPECT_EQ(cache.erase(1), 1u);
  EXPECT_EQ(cache.bytes(), 0u);
  EXPECT_EQ(cache.find(1), nullptr);
  cache.insert(2, object_of(2, 10));
  cache.clear();
  EXPECT_TRUE(cache.empty());
  EXPECT_EQ(cache.bytes(), 0u);
}

}  // namespace
}  // namespace KorExtract
