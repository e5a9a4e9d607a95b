#include "pdf/short_lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// Threads that keep entering together, so that waiters both spin and sleep: no increment is
// lost, and every sleeper is woken (the joins end).
TEST(ShortLock, ExcludesAndWakesEveryWaiter) {
  KorExtract::ShortLock lock;
  long counter = 0;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<KorExtract::ShortLock> guard(lock);
        // A read and a write apart, so that a second holder would lose increments.
        const long seen = counter;
        if (i % 64 == 0) std::this_thread::yield();
        counter = seen + 1;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(ShortLock, TryLockFailsWhileHeld) {
  KorExtract::ShortLock lock;
  ASSERT_TRUE(lock.try_lock());
  bool other = true;
  std::thread([&] { other = lock.try_lock(); }).join();
  EXPECT_FALSE(other);
  lock.unlock();
  std::thread([&] { other = lock.try_lock(); }).join();
  EXPECT_TRUE(other);
  lock.unlock();
}

}  // namespace
