// The bytes of any object with the buffer protocol (bytearray, memoryview, array), read in
// place where they lie in one piece and copied once where they do not.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>

namespace KorExtract {

class BufferBytes {
 public:
  explicit BufferBytes(pybind11::handle source) {
    if (PyObject_GetBuffer(source.ptr(), &view_, PyBUF_SIMPLE) == 0) {
      held_ = true;
      return;
    }
    // A strided memoryview has no simple view: one contiguous copy of it.
    PyErr_Clear();
    copy_ = PyBytes_FromObject(source.ptr());
    if (copy_ == nullptr) throw pybind11::error_already_set();
  }
  ~BufferBytes() {
    if (held_) PyBuffer_Release(&view_);
    Py_XDECREF(copy_);
  }
  BufferBytes(const BufferBytes&) = delete;
  BufferBytes& operator=(const BufferBytes&) = delete;

  const char* data() const {
    return held_ ? static_cast<const char*>(view_.buf) : PyBytes_AS_STRING(copy_);
  }
  size_t size() const {
    return static_cast<size_t>(held_ ? view_.len : PyBytes_GET_SIZE(copy_));
  }

 private:
  Py_buffer view_{};
  bool held_ = false;
  PyObject* copy_ = nullptr;  // a pybind11 object member would not be hidden like the class
};

}  // namespace KorExtract
