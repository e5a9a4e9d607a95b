#include "module/py_values.h"

#include <utility>

namespace KorExtract {
namespace py_values {

py::object checked(PyObject* created) {
  if (created == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(created);
}

py::object float_value(float value) {
  return checked(PyFloat_FromDouble(static_cast<double>(value)));
}

py::object int_value(int64_t value) { return checked(PyLong_FromLongLong(value)); }

py::object unsigned_value(uint64_t value) {
  return checked(PyLong_FromUnsignedLongLong(value));
}

py::object str_value(std::string_view utf8) {
  return checked(
      PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "strict"));
}

py::object key(const char* name) { return checked(PyUnicode_InternFromString(name)); }

// A tuple of numbers can hold no cycle. Untracked as it is made, it leaves the dictionaries it
// goes into untracked too (a dictionary of numbers, strings and untracked values is), so that
// a caller keeping many pages does not have the cyclic collector walk them at every pass.
py::object untracked(py::object tuple) {
  PyObject_GC_UnTrack(tuple.ptr());
  return tuple;
}

py::object box_tuple(const Rect& box) {
  py::object tuple = checked(PyTuple_New(4));
  const float values[4] = {box.x0, box.y0, box.x1, box.y1};
  for (Py_ssize_t i = 0; i < 4; ++i) {
    // SET_ITEM steals the reference that release() hands over.
    PyTuple_SET_ITEM(tuple.ptr(), i, float_value(values[i]).release().ptr());
  }
  return untracked(std::move(tuple));
}

py::object pair_tuple(const DisplayPoint& point) {
  py::object tuple = checked(PyTuple_New(2));
  PyTuple_SET_ITEM(tuple.ptr(), 0, float_value(point.x).release().ptr());
  PyTuple_SET_ITEM(tuple.ptr(), 1, float_value(point.y).release().ptr());
  return untracked(std::move(tuple));
}

void set_item(const py::object& dict, const py::object& key, const py::object& value) {
  if (PyDict_SetItem(dict.ptr(), key.ptr(), value.ptr()) != 0) throw py::error_already_set();
}

void append(const py::object& list, const py::object& value) {
  if (PyList_Append(list.ptr(), value.ptr()) != 0) throw py::error_already_set();
}

}  // namespace py_values
}  // namespace KorExtract
