#include "module/joined_str.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "module/huge_pages.h"
#include "module/own_mapping.h"
#include "module/py_values.h"
#include "pdf/page_workers.h"

namespace KorExtract {
namespace {

// Below this many code points the str is filled on the calling thread: starting the workers
// would cost more than they save.
constexpr size_t kParallelFillCodePoints = size_t{1} << 20;

// A piece's bytes are given back once copied: its own are freed, a store's released to it.
void done_with(Utf8Piece& piece, PieceStore* store) {
  std::string().swap(piece.text);
  if (store != nullptr) store->release(piece.stored);
}

// Decodes every piece to its place in out, freeing each once copied. A large str is filled by
// the page workers, each on whole pieces: the str is not yet visible to Python, so it needs no
// interpreter lock, and the first writes to its fresh memory (the kernel zeroing each page)
// are spread over the cores too. Whole call, `bench/worker_scaling.py --rows
// get_all_dicts_json --rounds 3` (8 cores, load 7 from other jobs), median wall: source2e.pdf
// (1221 pages, 243 MB of JSON) 0.91 s against 1.79 s filled on the calling thread alone,
// pgfmanual.pdf 1.46 s against 2.45 s.
template <typename Unit>
void fill(Unit* out, std::vector<Utf8Piece>& pieces, const Utf8Piece& separator,
          std::string_view prefix, std::string_view suffix, size_t length, PieceStore* store) {
  out = decode_utf8(prefix, out);
  if (length < kParallelFillCodePoints || pieces.size() < 2) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) out = decode_utf8(separator.text, out);
      out = decode_utf8(pieces[i].bytes(), out);
      done_with(pieces[i], store);
    }
    decode_utf8(suffix, out);
    return;
  }
  // Where each piece starts, the separator before it included.
  std::vector<Unit*> starts(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator.code_points;
    starts[i] = out;
    out += pieces[i].code_points;
  }
  decode_utf8(suffix, out);
  auto job = [&pieces, &starts, &separator, store](int i) {
    const size_t k = static_cast<size_t>(i);
    if (k > 0) decode_utf8(separator.text, starts[k] - separator.code_points);
    decode_utf8(pieces[k].bytes(), starts[k]);
    done_with(pieces[k], store);
    return char{0};
  };
  const int n = static_cast<int>(pieces.size());
  pybind11::gil_scoped_release unlocked;
  run_page_jobs(n, job, worker_thread_count(n));
}

}  // namespace

pybind11::object joined_str(std::vector<Utf8Piece> pieces, std::string_view separator,
                            std::string_view prefix, std::string_view suffix, PieceStore* store) {
  const Utf8Piece sep = measure_utf8(std::string(separator));
  const Utf8Piece before = measure_utf8(std::string(prefix));
  const Utf8Piece after = measure_utf8(std::string(suffix));
  bool valid = sep.valid && before.valid && after.valid;
  size_t length = before.code_points + after.code_points;
  uint32_t max_code_point = std::max(before.max_code_point, after.max_code_point);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Utf8Piece& piece = pieces[i];
    valid = valid && piece.valid;
    length += piece.code_points + (i > 0 ? sep.code_points : 0);
    max_code_point = std::max(max_code_point, piece.max_code_point);
  }
  if (pieces.size() > 1) max_code_point = std::max(max_code_point, sep.max_code_point);
  if (!valid) {
    // Decoding the joined text raises the error at the same position as before.
    std::vector<std::string> texts;
    texts.reserve(pieces.size());
    for (Utf8Piece& piece : pieces) {
      texts.push_back(piece.stored.data() != nullptr ? std::string(piece.stored)
                                                     : std::move(piece.text));
    }
    return py_values::str_value(join_page_results(std::move(texts), std::string(separator),
                                                  std::string(prefix), std::string(suffix)));
  }
  pybind11::object str = py_values::checked(
      PyUnicode_New(static_cast<Py_ssize_t>(length), static_cast<Py_UCS4>(max_code_point)));
  // The str's memory is Python's: huge-page advice on it would stay on memory that Python's
  // allocator hands out again, unless the block has a mapping of its own that goes with the str
  // (a large block, which glibc maps alone). There the workers fault it in 2 MiB at a time as
  // they write it; elsewhere one call faults it in before they start. Whole job, 8 alternating
  // rounds of `bench/worker_scaling.py --rows get_all_dicts_json --rounds 1 --no-independent`
  // (load 13-18 on 8 cores), median workers' wall with the advice against one call faulting
  // the whole str in: source2e.pdf 1.55 s / 2.12 s, pgfmanual.pdf 2.09 s / 2.80 s.
  const size_t kind = PyUnicode_KIND(str.ptr());
  char* const data = static_cast<char*>(PyUnicode_DATA(str.ptr()));
  const size_t block_bytes = static_cast<size_t>(data - reinterpret_cast<char*>(str.ptr())) +
                             (length + 1) * kind;
  if (length >= kParallelFillCodePoints && has_own_mapping(str.ptr(), block_bytes)) {
    prefer_huge_pages(data, length * kind);
  } else {
    prefault_for_writing(data, length * kind);
  }
  switch (PyUnicode_KIND(str.ptr())) {
    case PyUnicode_1BYTE_KIND:
      fill(PyUnicode_1BYTE_DATA(str.ptr()), pieces, sep, prefix, suffix, length, store);
      break;
    case PyUnicode_2BYTE_KIND:
      fill(PyUnicode_2BYTE_DATA(str.ptr()), pieces, sep, prefix, suffix, length, store);
      break;
    default:
      fill(PyUnicode_4BYTE_DATA(str.ptr()), pieces, sep, prefix, suffix, length, store);
      break;
  }
  return str;
}

}  // namespace KorExtract
