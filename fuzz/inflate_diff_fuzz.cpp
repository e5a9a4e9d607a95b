// Differential fuzzing of the inflater: any difference from the step-by-step reference, in
// bytes or in result codes at a few capacities, aborts.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pdf/inflate.h"
// The reference is a test source; it is compiled into this target rather than copied.
#include "pdf/inflate_reference_ref.cpp"

namespace ref = korvane_test::inflate_reference;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const std::vector<uint8_t> input(data, data + size);
  if (KorExtract::KorInflate::decompress(input) != ref::decompress(input)) std::abort();
  if (KorExtract::inflate_with_retry(input, 1) != ref::inflate_with_retry(input, 1)) std::abort();
  static const uint8_t empty = 0;
  const uint8_t* src = size ? data : &empty;
  for (unsigned long cap : {0ul, 1ul, 31ul, static_cast<unsigned long>(size), 4096ul}) {
    std::vector<uint8_t> a(cap + 1), b(cap + 1);
    unsigned long na = cap, nb = cap;
    int ra = mz_uncompress(a.data(), &na, src, size);
    int rb = ref::mz_uncompress(b.data(), &nb, src, size);
    if (ra != rb || na != nb) std::abort();
    if (ra == 0 && !std::equal(a.begin(), a.begin() + na, b.begin())) std::abort();
  }
  return 0;
}
