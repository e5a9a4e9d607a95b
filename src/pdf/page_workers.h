// The worker threads of every many-page call (whole-document outputs, redaction, text
// insertion): one job per page on threads started and joined inside the call, each result in
// its page's slot. Pure C++: a caller from Python releases the interpreter lock around
// run_page_jobs and makes Python objects only from what it returns.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace KorExtract {

// Thread count for `jobs` jobs: one per hardware thread (4 when the system reports none),
// never more than the jobs.
inline int worker_thread_count(int jobs, int hardware_threads) {
  const int threads = hardware_threads > 0 ? hardware_threads : 4;
  return jobs < threads ? (jobs > 0 ? jobs : 0) : threads;
}

inline int worker_thread_count(int jobs) {
  return worker_thread_count(jobs, static_cast<int>(std::thread::hardware_concurrency()));
}

// Starts one worker thread; tests substitute a starter that refuses.
struct StartStdThread {
  template <typename Body>
  std::thread operator()(Body&& body) const {
    return std::thread(std::forward<Body>(body));
  }
};

// Runs job(i) for every i in 0..page_count-1 on thread_count threads (at least one when there
// is a page) and returns the results in page order. The first exception a job throws is
// rethrown once every thread has been joined; after it no further page is started. A thread
// that cannot be started stops the others the same way and its error is rethrown.
// Each thread gets its own copy of job, so shared pointers it holds live as long as the thread.
template <typename Job, typename StartThread = StartStdThread,
          typename Result = std::invoke_result_t<const Job&, int>>
std::vector<Result> run_page_jobs(int page_count, const Job& job, int thread_count,
                                  const StartThread& start_thread = StartThread()) {
  std::vector<Result> results(page_count > 0 ? static_cast<size_t>(page_count) : 0);
  if (page_count <= 0) return results;
  if (thread_count < 1) thread_count = 1;
  if (thread_count > page_count) thread_count = page_count;

  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::mutex error_mutex;
  std::exception_ptr first_error;
  auto record_error = [&](std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(error_mutex);
    if (!first_error) first_error = std::move(error);
    stop.store(true);
  };

  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(thread_count));
  // Joins whatever was started, on every path: a joinable thread destroyed would end the process.
  auto join_all = [&threads] {
    for (std::thread& t : threads) {
      if (t.joinable()) t.join();
    }
  };
  try {
    for (int t = 0; t < thread_count; ++t) {
      threads.push_back(start_thread([job, page_count, &next, &stop, &results, &record_error] {
        while (!stop.load()) {
          const int i = next.fetch_add(1);
          if (i < 0 || i >= page_count) return;  // i < 0: the counter wrapped past INT_MAX
          try {
            results[static_cast<size_t>(i)] = job(i);
          } catch (...) {
            record_error(std::current_exception());
            return;
          }
        }
      }));
    }
  } catch (...) {
    record_error(std::current_exception());
  }
  join_all();
  if (first_error) std::rethrow_exception(first_error);
  return results;
}

// prefix, the pages' results joined by separator (none before the first or after the last),
// then suffix. Each slot is freed once copied, so that a document's worth of results is held
// about twice at most, not three times.
inline std::string join_page_results(std::vector<std::string> results,
                                     const std::string& separator,
                                     const std::string& prefix = "",
                                     const std::string& suffix = "") {
  size_t total = prefix.size() + suffix.size();
  for (const std::string& r : results) total += r.size() + separator.size();
  std::string out;
  out.reserve(total);
  out += prefix;
  for (size_t i = 0; i < results.size(); ++i) {
    if (i > 0) out += separator;
    out += results[i];
    std::string().swap(results[i]);
  }
  out += suffix;
  return out;
}

}  // namespace KorExtract
