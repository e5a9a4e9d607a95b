// A mutex for sections of a few hundred nanoseconds (one hash look-up, one store) that many
// threads enter often. A waiter first spins briefly, since the holder is about to leave; only
// then does it sleep. A plain mutex puts every waiter to sleep at once, and waking it costs far
// more than the section: the workers of get_all_text queued on the object cache about twice a
// page. Not recursive; nothing else may be locked while it is held.
#pragma once

#include <atomic>
#include <mutex>

namespace KorExtract {

class ShortLock {
 public:
  ShortLock() = default;
  ShortLock(const ShortLock&) = delete;
  ShortLock& operator=(const ShortLock&) = delete;

  void lock() {
    for (int i = 0; i < kSpins; ++i) {
      int expected = kFree;
      if (state_.load(std::memory_order_relaxed) == kFree &&
          state_.compare_exchange_weak(expected, kLocked, std::memory_order_acquire)) {
        return;
      }
      pause();
    }
    // Marked as having sleepers, so that the unlock that frees it wakes one.
    while (state_.exchange(kContended, std::memory_order_acquire) != kFree) {
      state_.wait(kContended, std::memory_order_relaxed);
    }
  }

  bool try_lock() {
    int expected = kFree;
    return state_.compare_exchange_strong(expected, kLocked, std::memory_order_acquire);
  }

  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) state_.notify_one();
  }

  // Attempts before sleeping: about a microsecond or two of waiting.
  static constexpr int kSpins = 100;

  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kLocked = 1;
  static constexpr int kContended = 2;

  std::atomic<int> state_{kFree};
};

// Takes a mutex that its holders keep for a look-up or a store only, the same way: a short
// spin of attempts before sleeping in lock(). For the document mutex, whose cache look-ups
// the page workers make a few dozen times a page.
template <class Mutex>
std::unique_lock<Mutex> lock_briefly(Mutex& mutex) {
  for (int i = 0; i < ShortLock::kSpins; ++i) {
    if (mutex.try_lock()) return std::unique_lock<Mutex>(mutex, std::adopt_lock);
    ShortLock::pause();
  }
  return std::unique_lock<Mutex>(mutex);
}

}  // namespace KorExtract
