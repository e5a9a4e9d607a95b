#include "pdf/page_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using KorExtract::join_page_results;
using KorExtract::run_page_jobs;
using KorExtract::worker_thread_count;

TEST(PageWorkers, ThreadCount) {
  struct Case {
    int jobs, hardware, expected;
  };
  const Case cases[] = {
      {0, 8, 0}, {1, 8, 1}, {3, 8, 3}, {8, 8, 8}, {100, 8, 8},
      // A system that reports no concurrency gets four threads.
      {100, 0, 4}, {2, 0, 2}, {100, -1, 4}, {-5, 8, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(worker_thread_count(c.jobs, c.hardware), c.expected)
        << "jobs " << c.jobs << " hardware " << c.hardware;
  }
}

// Pages finish out of order (later pages faster); every result still lands in its slot,
// and each page is done exactly once whatever the number of threads.
TEST(PageWorkers, ResultsInPageOrderForAnyThreadCount) {
  const int pages = 40;
  std::vector<std::string> expected;
  for (int i = 0; i < pages; ++i) expected.push_back("page " + std::to_string(i));
  for (int threads : {1, 2, 3, 7, 40, 100}) {
    std::vector<std::atomic<int>> calls(pages);
    auto job = [&calls](int i) {
      calls[static_cast<size_t>(i)].fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds((40 - i) * 20));
      return "page " + std::to_string(i);
    };
    EXPECT_EQ(run_page_jobs(pages, job, threads), expected) << threads << " threads";
    for (int i = 0; i < pages; ++i) EXPECT_EQ(calls[static_cast<size_t>(i)].load(), 1) << i;
  }
}

TEST(PageWorkers, NoPagesStartsNoThread) {
  int started = 0;
  auto counting_start = [&started](auto&& body) {
    ++started;
    return std::thread(std::forward<decltype(body)>(body));
  };
  auto job = [](int) { return std::string("x"); };
  EXPECT_TRUE(run_page_jobs(0, job, 8, counting_start).empty());
  EXPECT_EQ(started, 0);
  EXPECT_EQ(run_page_jobs(2, job, 8, counting_start), (std::vector<std::string>{"x", "x"}));
  EXPECT_EQ(started, 2);  // never more threads than pages
}

TEST(PageWorkers, JoinAssemblesInOrder) {
  EXPECT_EQ(join_page_results({}, "\f"), "");
  EXPECT_EQ(join_page_results({"a"}, "\f"), "a");
  EXPECT_EQ(join_page_results({"a", "", "c"}, "\f"), "a\f\fc");
  EXPECT_EQ(join_page_results({"{}", "{}"}, ",", "[", "]"), "[{},{}]");
  EXPECT_EQ(join_page_results({}, ",", "[", "]"), "[]");
}

// A failing page reaches the caller with its own type and message once all threads are joined;
// with one thread no page after it is started.
TEST(PageWorkers, FirstJobErrorIsRethrownAfterJoin) {
  std::atomic<int> done{0};
  auto job = [&done](int i) -> std::string {
    if (i == 3) throw std::runtime_error("page 3 failed");
    done.fetch_add(1);
    return "ok";
  };
  try {
    run_page_jobs(10, job, 1);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "page 3 failed");
  }
  EXPECT_EQ(done.load(), 3);

  auto no_memory = [](int i) -> std::string {
    if (i == 5) throw std::bad_alloc();
    return "ok";
  };
  EXPECT_THROW(run_page_jobs(20, no_memory, 4), std::bad_alloc);
}

// The second thread cannot be created: the first is joined (a joinable std::thread destroyed
// would terminate the process), the system error is raised, and nothing is left running.
TEST(PageWorkers, ThreadThatCannotBeStartedJoinsTheOthersAndRaises) {
  for (int refuse_at : {0, 1, 3}) {
    int attempts = 0;
    auto refusing_start = [&attempts, refuse_at](auto&& body) {
      if (attempts++ == refuse_at) {
        throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
      }
      return std::thread(std::forward<decltype(body)>(body));
    };
    auto alive = std::make_shared<int>(0);
    // The job holds a shared pointer, as the document's workers do: once the call has returned
    // no worker may still own a copy.
    auto job = [alive](int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return std::string("x");
    };
    try {
      run_page_jobs(50, job, 4, refusing_start);
      FAIL() << "no exception, refuse_at " << refuse_at;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), EAGAIN);
    }
    EXPECT_EQ(alive.use_count(), 2) << "a worker still holds its job, refuse_at " << refuse_at;
  }
}

}  // namespace
