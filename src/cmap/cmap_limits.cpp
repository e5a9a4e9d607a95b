// The setter of the ToUnicode CMap budget of pdf/limits.h (which lists every limits file),
// kept beside the parser that spends it.
#include <atomic>

#include "pdf/limits.h"

namespace KorExtract {
namespace limits {
namespace {
std::atomic<size_t> g_max_cmap_values{0};
}  // namespace

size_t max_cmap_values() {
  size_t v = g_max_cmap_values.load(std::memory_order_relaxed);
  return v > 0 ? v : kDefaultMaxCMapValues;
}

void set_max_cmap_values(size_t value) { g_max_cmap_values.store(value); }

}  // namespace limits
}  // namespace KorExtract
