// The extension module's entry, written out by hand: multi-phase initialisation through
// module-definition slots, so that the module can declare that it does not support
// sub-interpreters with their own lock (3.12 only) and so that a second import in one
// interpreter gets the finished module back instead of running the body again.
#include <pybind11/pybind11.h>

#include <cstring>
#include <exception>
#include <stdexcept>

#include "module/document_class.h"
#include "module/insert_text_method.h"
#include "module/pdfium_document_methods.h"
#include "module/pdfium_editor_doc.h"
#include "module/redaction_methods.h"

namespace py = pybind11;

namespace {

// Every pybind11 module of the interpreter shares this dict: spec name to finished module.
constexpr const char* kModuleCacheKey = "__pybind11_module_cache";

// The interpreter's cache dict, or a null handle when there is none yet and create is false.
py::handle module_cache(bool create) {
  PyObject* state = PyInterpreterState_GetDict(PyInterpreterState_Get());
  if (state == nullptr) {
    if (PyErr_Occurred()) throw py::error_already_set();
    throw std::runtime_error("the interpreter keeps no state dictionary for modules");
  }
  PyObject* cache = PyDict_GetItemString(state, kModuleCacheKey);  // borrowed
  if (cache != nullptr || !create) return cache;
  py::dict fresh;
  if (PyDict_SetItemString(state, kModuleCacheKey, fresh.ptr()) != 0) {
    throw py::error_already_set();
  }
  return PyDict_GetItemString(state, kModuleCacheKey);
}

py::object cached_module(const py::str& name) {
  py::handle cache = module_cache(false);
  if (!cache) return py::object();
  PyObject* found = PyDict_GetItemWithError(cache.ptr(), name.ptr());  // borrowed
  if (found == nullptr && PyErr_Occurred()) throw py::error_already_set();
  return py::reinterpret_borrow<py::object>(found);
}

void pybind11_init_korvane_core(py::module_& m) {
  m.doc() = "KorvanE Python bridge (Pybind11)";
  init_document(m);
  init_pdfium_document_methods(m);
  init_pdfium_editor_doc(m);
  init_redaction_methods(m);
  init_insert_text_method(m);
}

PyObject* create_module(PyObject* spec, PyModuleDef*) {
  try {
    py::object name = py::getattr(spec, "name", py::none());
    if (name.is_none()) {
      PyErr_SetString(PyExc_ImportError, "module spec is missing a name");
      return nullptr;
    }
    const py::str name_text(name);
    py::object cached = cached_module(name_text);
    if (cached) return cached.release().ptr();
    return PyModule_NewObject(name_text.ptr());
  } catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
    return nullptr;
  }
}

int exec_module(PyObject* module) {
  try {
    auto m = py::reinterpret_borrow<py::module_>(module);
    const py::str name(m.attr("__spec__").attr("name"));
    // The create slot handed back the finished module: its body has run already.
    if (cached_module(name)) return 0;
    pybind11_init_korvane_core(m);
    if (PyDict_SetItem(module_cache(true).ptr(), name.ptr(), module) != 0) {
      throw py::error_already_set();
    }
    return 0;
  } catch (py::error_already_set& e) {
    py::raise_from(e, PyExc_ImportError, "initialization failed");
    return -1;
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
    return -1;
  }
}

PyModuleDef_Slot g_slots[4];

PyModuleDef g_module_def = {
    PyModuleDef_HEAD_INIT,
    "korvane_core",  // m_name
    nullptr,         // m_doc: the module body sets __doc__
    0,               // m_size: no per-module state
    nullptr,         // m_methods
    g_slots,         // m_slots
    nullptr,         // m_traverse
    nullptr,         // m_clear
    nullptr,         // m_free
};

void fill_slots() {
  int i = 0;
  g_slots[i++] = {Py_mod_create, reinterpret_cast<void*>(&create_module)};
  g_slots[i++] = {Py_mod_exec, reinterpret_cast<void*>(&exec_module)};
#if PY_VERSION_HEX >= 0x030C0000
  g_slots[i++] = {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED};
#endif
  g_slots[i] = {0, nullptr};
}

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_korvane_core() {
  // Refuses an interpreter of another minor version with a message naming both versions.
  PYBIND11_CHECK_PYTHON_VERSION
  // pybind11 keeps its internals per process and takes the main interpreter's thread state:
  // under 3.11, which has no slot to refuse sub-interpreters, setting them up from another
  // interpreter deadlocks. Refused here, before anything of pybind11 runs.
  if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
    PyErr_SetString(PyExc_ImportError,
                    "module korvane_core does not support loading in subinterpreters");
    return nullptr;
  }
  try {
    PYBIND11_ENSURE_INTERNALS_READY
    static const bool slots_filled = (fill_slots(), true);
    (void)slots_filled;
    return PyModuleDef_Init(&g_module_def);
  }
  PYBIND11_CATCH_INIT_EXCEPTIONS
}
