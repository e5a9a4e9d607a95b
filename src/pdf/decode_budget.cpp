/*
 * Keeps a thread-local pointer to the budget that decodes are charged to. A scope sets it and
 * restores the previous pointer, and a call's budget either joins the one already in force or
 * creates and installs its own.
 */
#include "pdf/decode_budget.h"

#include <stdexcept>
#include <string>

#include "pdf/limits.h"

namespace KorExtract {

namespace {

thread_local DecodeBudget* t_budget = nullptr;

}  // namespace

void DecodeBudget::spend(size_t n) {
  // On failure compare_exchange_weak reloads left, so concurrent worker spends each subtract from
  // the latest value; with 10 left, spending 25 gives 0.
  size_t left = left_.load(std::memory_order_relaxed);
  while (!left_.compare_exchange_weak(left, n < left ? left - n : 0,
                                      std::memory_order_relaxed)) {
  }
}

void DecodeBudget::throw_spent() const {
  throw std::runtime_error("decode budget of the call exhausted: streams decoded for it would "
                           "pass " + std::to_string(size_) + " bytes");
}

DecodeBudget* thread_decode_budget() { return t_budget; }

DecodeBudgetScope::DecodeBudgetScope(DecodeBudget* budget) : previous_(t_budget) {
  t_budget = budget;
}

DecodeBudgetScope::~DecodeBudgetScope() { t_budget = previous_; }

CallDecodeBudget::CallDecodeBudget(size_t file_size) : in_force_(t_budget) {
  if (in_force_ != nullptr) return;
  own_.emplace(limits::call_decode_budget(file_size));
  in_force_ = &*own_;
  scope_.emplace(in_force_);
}

}  // namespace KorExtract
