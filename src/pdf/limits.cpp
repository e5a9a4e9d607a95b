/*
 * Keeps the process-wide object-stream nesting override, where a stored 0 or less means the
 * default, and takes the decode budget from the inflater's own output bound.
 */
#include "pdf/limits.h"

#include <atomic>

#include "pdf/inflate.h"

namespace KorExtract {
namespace limits {
namespace {
std::atomic<int> g_max_objstm_nesting{0};
}  // namespace

int max_objstm_nesting() {
  int v = g_max_objstm_nesting.load(std::memory_order_relaxed);
  return v > 0 ? v : kDefaultMaxObjStmNesting;
}

size_t decode_output_budget(size_t raw_size) { return inflate_output_limit(raw_size); }

void set_max_objstm_nesting(int value) { g_max_objstm_nesting.store(value); }

}  // namespace limits
}  // namespace KorExtract
