/*
 * Caches the page builders' Python floats and strs in fixed slot arrays, so equal values close
 * together share one object. A lookup hashes the value to one slot. On a hit it returns another
 * reference to the object held there. On a miss it makes the value, drops the slot's old reference
 * and keeps the new one. The tuple builders take their numbers through the same float cache.
 */
#include "module/shared_values.h"

#include <bit>
#include <functional>
#include <utility>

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
  // The 32-bit product wraps, and shifting it right by 22 keeps its top 10 bits, so slot lies in
  // 0..1023, which this check ties to kFloatSlots.
  static_assert(kFloatSlots == size_t{1} << 10);
  if (floats_[slot] == nullptr || float_bits_[slot] != bits) {
    PyObject* made = py_values::float_value(value).release().ptr();
    Py_XSETREF(floats_[slot], made);
    float_bits_[slot] = bits;
  }
  // The borrow adds a reference for the caller while the slot keeps its own, so the object stays
  // alive for later hits.
  return py::reinterpret_borrow<py::object>(floats_[slot]);
}

py::object SharedValues::str_value(std::string_view utf8) {
  const size_t slot = std::hash<std::string_view>{}(utf8) % kStrSlots;
  if (strs_[slot] == nullptr || str_keys_[slot] != utf8) {
    // The str is made before the slot changes: when strict decoding throws, the slot keeps its old
    // key and object together.
    py::object made = py_values::str_value(utf8);
    str_keys_[slot] = utf8;
    Py_XSETREF(strs_[slot], made.release().ptr());
  }
  return py::reinterpret_borrow<py::object>(strs_[slot]);
}

py::object SharedValues::box_tuple(const Rect& box) {
  py::object tuple = checked(PyTuple_New(4));
  const float values[4] = {box.x0, box.y0, box.x1, box.y1};
  for (Py_ssize_t i = 0; i < 4; ++i) {
    // SET_ITEM steals the reference that release() hands over.
    PyTuple_SET_ITEM(tuple.ptr(), i, float_value(values[i]).release().ptr());
  }
  return untracked(std::move(tuple));
}

py::object SharedValues::pair_tuple(const DisplayPoint& point) {
  py::object tuple = checked(PyTuple_New(2));
  PyTuple_SET_ITEM(tuple.ptr(), 0, float_value(point.x).release().ptr());
  PyTuple_SET_ITEM(tuple.ptr(), 1, float_value(point.y).release().ptr());
  return untracked(std::move(tuple));
}

}  // namespace py_values
}  // namespace KorExtract
