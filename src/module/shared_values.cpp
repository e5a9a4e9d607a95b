#include "module/shared_values.h"

#include <bit>
#include <functional>

#include "module/py_values.h"

namespace KorExtract {
namespace py_values {

SharedValues::~SharedValues() {
  for (PyObject* value : floats_) Py_XDECREF(value);
  for (PyObject* value : strs_) Py_XDECREF(value);
}

py::object SharedValues::float_value(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  // Fibonacci hashing: the top bits of the product mix every bit of the value.
  const size_t slot = (bits * 0x9E3779B1u) >> 22;
  static_assert(kFloatSlots == size_t{1} << 10);
  if (floats_[slot] == nullptr || float_bits_[slot] != bits) {
    PyObject* made = py_values::float_value(value).release().ptr();
    Py_XSETREF(floats_[slot], made);
    float_bits_[slot] = bits;
  }
  return py::reinterpret_borrow<py::object>(floats_[slot]);
}

py::object SharedValues::str_value(std::string_view utf8) {
  const size_t slot = std::hash<std::string_view>{}(utf8) % kStrSlots;
  if (strs_[slot] == nullptr || str_keys_[slot] != utf8) {
    py::object made = py_values::str_value(utf8);
    str_keys_[slot] = utf8;
    Py_XSETREF(strs_[slot], made.release().ptr());
  }
  return py::reinterpret_borrow<py::object>(strs_[slot]);
}

py::object SharedValues::box_tuple(const Rect& box) {
  return untracked_tuple({float_value(box.x0), float_value(box.y0), float_value(box.x1),
                          float_value(box.y1)});
}

py::object SharedValues::pair_tuple(const DisplayPoint& point) {
  return untracked_tuple({float_value(point.x), float_value(point.y)});
}

}  // namespace py_values
}  // namespace KorExtract
