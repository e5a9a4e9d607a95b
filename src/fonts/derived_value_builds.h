// Which derived values (a font's maps, a form's content, a colour resource) are being built,
// so that each is built once: a thread that needs a value another thread is building waits
// for it instead of building it again (a large font program is decoded and parsed at every
// build).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace KorExtract {

class DerivedValueBuilds {
 public:
  // One build of a value: the cache it goes to and the object number it is derived from.
  using Key = std::pair<const void*, int>;

  // Builds run so far (all caches): a value is built once, however many threads ask for it.
  size_t builds_run() const { return builds_run_.load(std::memory_order_relaxed); }

  // Whether another thread is building key during the call: a hint only, for choosing what to
  // build first; by the time the caller acts the build may have ended.
  bool built_elsewhere(const Key& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = running_.find(key);
    return it != running_.end() && it->second != std::this_thread::get_id();
  }

  // While a Claim that owns() lives, its thread builds key. Constructing one waits first while
  // another thread builds key; then owns() is false and the caller looks in the cache again
  // (the build it waited for may have failed, in which case the caller claims it next).
  class Claim {
   public:
    Claim(DerivedValueBuilds& builds, Key key);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    // This thread may build: it claimed the key, or it is already building that key further up
    // its own stack (a font whose building asks for itself), where waiting would never end.
    bool owns() const { return state_ != State::waited; }
    void count_build() { builds_.builds_run_.fetch_add(1, std::memory_order_relaxed); }

   private:
    enum class State { claimed, nested, waited };
    DerivedValueBuilds& builds_;
    Key key_;
    State state_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::map<Key, std::thread::id> running_;
  std::atomic<size_t> builds_run_{0};
};

inline DerivedValueBuilds::Claim::Claim(DerivedValueBuilds& builds, Key key)
    : builds_(builds), key_(key) {
  std::unique_lock<std::mutex> lock(builds_.mutex_);
  const auto it = builds_.running_.find(key_);
  if (it == builds_.running_.end()) {
    builds_.running_.emplace(key_, std::this_thread::get_id());
    state_ = State::claimed;
  } else if (it->second == std::this_thread::get_id()) {
    state_ = State::nested;
  } else {
    builds_.done_.wait(lock, [&] { return builds_.running_.count(key_) == 0; });
    state_ = State::waited;
  }
}

inline DerivedValueBuilds::Claim::~Claim() {
  if (state_ != State::claimed) return;
  {
    std::lock_guard<std::mutex> lock(builds_.mutex_);
    builds_.running_.erase(key_);
  }
  builds_.done_.notify_all();
}

}  // namespace KorExtract
