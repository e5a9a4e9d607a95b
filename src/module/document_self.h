// The self argument of Document's methods. Document.__new__ alone makes an instance whose
// constructor never ran; pybind11 would hand its methods storage that holds no object (its
// own casters allocate it lazily, uninitialised), so a method bound with this type as self
// raises RuntimeError instead.
#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>

#include "module/py_kor_document.h"

struct DocumentSelf {
  PyKorDocument* object = nullptr;
  PyKorDocument* operator->() const { return object; }
  PyKorDocument& operator*() const { return *object; }
};

namespace pybind11::detail {

template <>
struct type_caster<DocumentSelf> {
  PYBIND11_TYPE_CASTER(DocumentSelf, const_name("korvane_core.Document"));

  bool load(handle src, bool) {
    if (!isinstance<PyKorDocument>(src)) return false;
    value_and_holder v_h = reinterpret_cast<instance*>(src.ptr())
                               ->get_value_and_holder(get_type_info(typeid(PyKorDocument)));
    if (!v_h.holder_constructed()) {
      throw std::runtime_error("Document is not initialised: its constructor never ran");
    }
    value.object = v_h.value_ptr<PyKorDocument>();
    return true;
  }

  // Only ever an argument.
  static handle cast(const DocumentSelf&, return_value_policy, handle) {
    throw cast_error("DocumentSelf is not returned to Python");
  }
};

}  // namespace pybind11::detail
