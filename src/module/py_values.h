// Python values for the page builders. Every creation is checked: a failure raises the
// interpreter's own error (MemoryError, UnicodeDecodeError) as py::error_already_set, and
// what was built so far is dropped with the owning objects. Call with the lock held.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string_view>

#include "fonts/display_matrix.h"
#include "fonts/page_geometry.h"

namespace KorExtract {
namespace py_values {

namespace py = pybind11;

// Keeps the cyclic garbage collector from running while a builder makes a page's objects:
// they form no cycle, yet every 700 new containers the collector would walk them again, and
// now and then everything alive (a fifth of get_rawdict's time). The previous state comes back
// at scope exit.
class GarbageCollectionPause {
 public:
  GarbageCollectionPause() : was_enabled_(PyGC_Disable() != 0) {}
  ~GarbageCollectionPause() {
    if (was_enabled_) PyGC_Enable();
  }
  GarbageCollectionPause(const GarbageCollectionPause&) = delete;
  GarbageCollectionPause& operator=(const GarbageCollectionPause&) = delete;

 private:
  bool was_enabled_;
};

// Takes ownership of a new reference, or raises the pending Python error when it is null.
py::object checked(PyObject* created);

py::object float_value(float value);  // the single's exact double
py::object int_value(int64_t value);
py::object unsigned_value(uint64_t value);
// Strict UTF-8: bytes that are not valid UTF-8 raise UnicodeDecodeError.
py::object str_value(std::string_view utf8);
// An interned key, made once per builder call.
py::object key(const char* name);

// A new tuple of numbers taken out of the cyclic collector's sight: it can hold no cycle.
py::object untracked(py::object tuple);
py::object box_tuple(const Rect& box);
py::object pair_tuple(const DisplayPoint& point);

void set_item(const py::object& dict, const py::object& key, const py::object& value);
void append(const py::object& list, const py::object& value);

}  // namespace py_values
}  // namespace KorExtract
