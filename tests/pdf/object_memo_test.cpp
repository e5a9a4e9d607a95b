#include "pdf/object_memo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pdf/document.h"
#include "support/pdf_builder.h"

using namespace KorExtract;
using namespace korvane_test;

namespace {

// Object n holds "(text n)"; big holds a string past what a memo keeps.
std::shared_ptr<KorPdfDocument> numbered_document(const std::string& text, int count, int big) {
  PdfBuilder b;
  for (int n = 1; n <= count; ++n) {
    b.add_object(n, n == big ? "(" + std::string(ObjectMemo::kMaxObjectBytes, 'x') + ")"
                             : "(" + text + " " + std::to_string(n) + ")");
  }
  return make_document(b);
}

// Reads through a memo give the objects the document gives without one: objects whose numbers
// share a slot, a second document with the same numbers read inside the scope, an object too
// big to keep; and a hit hands out a pointer whose copies leave the cache's count alone.
TEST(ObjectMemo, ReadsSeeTheDocumentsOwnObjects) {
  const int kCount = static_cast<int>(ObjectMemo::kSlots) + 3;
  const auto doc = numbered_document("first", kCount, 2);
  const auto other = numbered_document("other", 5, 0);
  const ObjectMemo memo;
  {
    const ObjectMemo::Scope scope(memo, *doc);
    for (int round = 0; round < 2; ++round) {
      for (const int n : {1, 1 + static_cast<int>(ObjectMemo::kSlots), 3, 2}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(doc->read_shared_obj(n)->body, doc->read_obj(n).body);
        EXPECT_EQ(doc->read_obj_dict(n), "");
        if (n != 2) {
          EXPECT_EQ(doc->read_shared_obj(n)->body, "(first " + std::to_string(n) + ")\n");
        }
        EXPECT_EQ(other->read_shared_obj(3)->body, "(other 3)\n");
      }
    }
    EXPECT_EQ(memo.find(2), nullptr);  // too big to keep
    ASSERT_NE(memo.find(3), nullptr);
    const std::shared_ptr<const KorPdfObject> cached = [&] {
      std::lock_guard<ShortLock> lock(doc->object_cache_mutex);
      return doc->object_cache.find(3);
    }();
    const long before = cached.use_count();
    std::vector<std::shared_ptr<const KorPdfObject>> held(10, doc->read_shared_obj(3));
    EXPECT_EQ(held[0].get(), cached.get());
    EXPECT_EQ(cached.use_count(), before);
  }
  EXPECT_EQ(ObjectMemo::current(*doc), nullptr);  // the scope is over
}

// Each copy of a memo starts empty, as each worker thread's copy of a job must; an object
// read by every thread through its own copy is the same object.
TEST(ObjectMemo, CopiesAreSeparateAcrossThreads) {
  const auto doc = numbered_document("page", 40, 0);
  const ObjectMemo original;
  std::vector<std::thread> threads;
  std::vector<std::string> bodies(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t, memo = original] {
      EXPECT_EQ(memo.find(7), nullptr);
      const ObjectMemo::Scope scope(memo, *doc);
      for (int round = 0; round < 50; ++round) {
        for (int n = 1; n <= 40; ++n) bodies[t] += doc->read_shared_obj(n)->body;
      }
      EXPECT_NE(memo.find(7), nullptr);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(original.find(7), nullptr);
  for (int t = 1; t < 4; ++t) EXPECT_EQ(bodies[t], bodies[0]);
}

}  // namespace
