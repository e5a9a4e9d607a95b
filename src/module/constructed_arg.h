// An instance of a bound class as a method's argument, once its constructor has run.
// Class.__new__ alone makes an instance whose constructor never ran; pybind11 would hand its
// methods storage that holds no object (its own casters allocate it lazily, uninitialised), so
// such an instance raises RuntimeError instead of reaching the method.
#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

template <typename T>
struct ConstructedArg {
  T* object = nullptr;
  T* operator->() const { return object; }
  T& operator*() const { return *object; }
};

// The Python name of T's class within the module ("Document"), for signatures and errors;
// specialised beside each class taken as a ConstructedArg.
template <typename T>
struct BoundClassName;

namespace pybind11::detail {

template <typename T>
struct type_caster<ConstructedArg<T>> {
  PYBIND11_TYPE_CASTER(ConstructedArg<T>,
                       const_name("korvane_core.") + const_name(BoundClassName<T>::text));

  bool load(handle src, bool) {
    if (!isinstance<T>(src)) return false;
    value_and_holder v_h =
        reinterpret_cast<instance*>(src.ptr())->get_value_and_holder(get_type_info(typeid(T)));
    if (!v_h.holder_constructed()) {
      throw std::runtime_error(std::string(BoundClassName<T>::text) +
                               " is not initialised: its constructor never ran");
    }
    value.object = v_h.value_ptr<T>();
    return true;
  }

  // Only ever an argument.
  static handle cast(const ConstructedArg<T>&, return_value_policy, handle) {
    throw cast_error(std::string(BoundClassName<T>::text) + " arguments are not returned to Python");
  }
};

}  // namespace pybind11::detail
