// One build per derived value: workers that need a value being built wait for it, a failed build
// leaves the value to the next worker, and a build that asks for its own value goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "fonts/derived_value_caches.h"
#include "fonts/resource_frame.h"
#include "support/font_fixtures.h"

namespace KorExtract {
namespace {

using Cache = std::unordered_map<int, std::shared_ptr<const int>>;

std::shared_ptr<KorPdfDocument> empty_doc() { return korvane_test::pages_doc({""}, {}); }

TEST(DerivedValueBuilds, WorkersAskingForOneValueShareOneBuild) {
  auto doc = empty_doc();
  Cache cache;
  std::atomic<int> builds{0};
  std::mutex m;
  std::condition_variable second_build;
  // The first build holds on until a second build starts or a while has passed: a second
  // worker that did not wait would build too.
  auto build = [&] {
    std::unique_lock<std::mutex> lock(m);
    if (++builds == 2) second_build.notify_all();
    second_build.wait_for(lock, std::chrono::milliseconds(300), [&] { return builds == 2; });
    return std::make_shared<const int>(7);
  };
  std::shared_ptr<const int> got[4];
  std::thread workers[4];
  for (int t = 0; t < 4; ++t) {
    workers[t] = std::thread([&, t] { got[t] = cached_derived_value(*doc, cache, 5, build); });
  }
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(builds.load(), 1);
  EXPECT_EQ(derived_value_caches(*doc).builds.builds_run(), 1u);
  for (const auto& value : got) EXPECT_EQ(value.get(), cache.at(5).get());
}

TEST(DerivedValueBuilds, AFailedBuildLeavesTheValueToTheNextWorker) {
  auto doc = empty_doc();
  Cache cache;
  EXPECT_THROW(cached_derived_value(*doc, cache, 5,
                                    []() -> std::shared_ptr<const int> {
                                      throw std::runtime_error("damaged font");
                                    }),
               std::runtime_error);
  const auto value =
      cached_derived_value(*doc, cache, 5, [] { return std::make_shared<const int>(3); });
  EXPECT_EQ(*value, 3);
  EXPECT_EQ(derived_value_caches(*doc).builds.builds_run(), 2u);
}

TEST(DerivedValueBuilds, ABuildThatAsksForItsOwnValueGoesOn) {
  auto doc = empty_doc();
  Cache cache;
  const auto value = cached_derived_value(*doc, cache, 5, [&] {
    const auto inner =
        cached_derived_value(*doc, cache, 5, [] { return std::make_shared<const int>(1); });
    return std::make_shared<const int>(*inner + 1);
  });
  // The nested build stored first and holds.
  EXPECT_EQ(*value, 1);
  EXPECT_EQ(*cache.at(5), 1);
}

}  // namespace
}  // namespace KorExtract
