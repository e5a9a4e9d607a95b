// A value that a layer above keeps with an object of this layer for as long as the object
// lives. The holder never knows the value's type: the layer that uses the value makes it on
// first use and hands over how to destroy it, so this layer neither names nor links that layer.
#pragma once

#include <memory>
#include <mutex>

namespace KorExtract {

class OpaqueSlot {
 public:
  // The value, made with T() by the first call from any thread; every call names the same T,
  // which is why a slot has a single user, the accessor of the layer that owns T.
  template <class T>
  T& get_or_make() {
    std::call_once(made_, [this] {
      value_ = Value(new T(), [](void* value) { delete static_cast<T*>(value); });
    });
    return *static_cast<T*>(value_.get());
  }

 private:
  using Value = std::unique_ptr<void, void (*)(void*)>;
  std::once_flag made_;
  Value value_{nullptr, nullptr};
};

}  // namespace KorExtract
