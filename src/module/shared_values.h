// Python values that repeat within one page's result, made once per builder call and shared
// by every record that holds them.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fonts/display_matrix.h"
#include "fonts/page_geometry.h"

namespace KorExtract {
namespace py_values {

namespace py = pybind11;

// A page repeats most of its numbers (a span ends where the next begins, the spans of a line
// share top, bottom and baseline, sizes repeat) and nearly all of its font names: on source2e
// one float in eight and one font name in eighty are distinct. A caller keeping every page
// keeps that many fewer objects, and first touching their memory is most of the time such a
// loop spends. Floats and strs are immutable, so sharing them changes no value.
// Measured with bench/extract_bench.py --rounds 3 --rows "get_dict,get_dict kept" source2e.pdf
// on a loaded machine, with the sharing and without it: get_dict kept 1.39 against 0.95 of
// PyMuPDF's speed (medians), the loop 2.91 against 3.87 s at best of three, peak memory 511
// against 787 MiB (pgfmanual 638 against 989 MiB); get_dict per page 2.00 against 1.95, the
// same within the noise.
// Holds its references until destroyed; create and destroy it with the lock held.
class SharedValues {
 public:
  SharedValues() = default;
  ~SharedValues();
  SharedValues(const SharedValues&) = delete;
  SharedValues& operator=(const SharedValues&) = delete;

  py::object float_value(float value);  // the single's exact double
  // Strict UTF-8 as py_values::str_value; for the few strings a page repeats (font names).
  py::object str_value(std::string_view utf8);
  py::object box_tuple(const Rect& box);
  py::object pair_tuple(const DisplayPoint& point);

 private:
  // Direct-mapped: a value replaces the one in its slot, so the memory stays fixed whatever
  // the page holds, and repeats close together, the common case, are found in one probe.
  static constexpr size_t kFloatSlots = 1024;
  static constexpr size_t kStrSlots = 64;
  // Keyed by the single's bits: equal bits, equal double (a NaN or -0 included).
  // Owned references, null while a slot is empty.
  std::array<uint32_t, kFloatSlots> float_bits_{};
  std::array<PyObject*, kFloatSlots> floats_{};
  std::array<std::string, kStrSlots> str_keys_;
  std::array<PyObject*, kStrSlots> strs_{};
};

}  // namespace py_values
}  // namespace KorExtract
