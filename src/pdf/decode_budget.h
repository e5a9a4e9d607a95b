// How many bytes decoding may produce for one call of the library (a page, a whole-document
// method), over every stream it decodes: pages sharing one stream that inflates a
// thousandfold would otherwise cost time quadratic in the file. The budget belongs to the call,
// so calls running at once on one document neither share nor renew each other's.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>

namespace KorExtract {

class DecodeBudget {
 public:
  explicit DecodeBudget(size_t bytes) : left_(bytes), size_(bytes) {}
  DecodeBudget(const DecodeBudget&) = delete;
  DecodeBudget& operator=(const DecodeBudget&) = delete;

  size_t left() const { return left_.load(std::memory_order_relaxed); }
  size_t size() const { return size_; }
  // Spends n bytes, or what is left when that is less.
  void spend(size_t n);
  // Throws std::runtime_error naming the budget: a decode needed more than was left.
  [[noreturn]] void throw_spent() const;

 private:
  std::atomic<size_t> left_;
  size_t size_;
};

// The budget that decodes on this thread are charged to, or null outside any call.
DecodeBudget* thread_decode_budget();

// Makes budget the calling thread's budget while the scope lives; the worker threads of a call
// each open one with the call's budget.
class DecodeBudgetScope {
 public:
  explicit DecodeBudgetScope(DecodeBudget* budget);
  ~DecodeBudgetScope();
  DecodeBudgetScope(const DecodeBudgetScope&) = delete;
  DecodeBudgetScope& operator=(const DecodeBudgetScope&) = delete;

 private:
  DecodeBudget* previous_;
};

// A call's budget for a file of file_size bytes (limits::call_decode_budget), in force on the
// calling thread while it lives. Inside another call's scope it adds nothing: the outer call's
// budget goes on.
class CallDecodeBudget {
 public:
  explicit CallDecodeBudget(size_t file_size);
  CallDecodeBudget(const CallDecodeBudget&) = delete;
  CallDecodeBudget& operator=(const CallDecodeBudget&) = delete;
  // The budget in force, for the call's worker threads.
  DecodeBudget* get() const { return in_force_; }

 private:
  std::optional<DecodeBudget> own_;
  std::optional<DecodeBudgetScope> scope_;
  DecodeBudget* in_force_;
};

}  // namespace KorExtract
