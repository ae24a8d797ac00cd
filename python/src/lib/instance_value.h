// The C++ value of an instance of one of the module's classes, only when it
// has been constructed. `Cls.__new__(Cls)` makes an instance whose __init__
// never ran, and pybind11's own casts hand out uninitialised storage for it;
// code that inspects arbitrary objects (conversions, the cycle collector)
// asks here instead.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <typeinfo>

namespace vostrel::py_bind {

// The registered class of T, null before it is registered. Kept once found:
// classes live as long as the process (no second interpreter), and the look-up
// by type_index costs a hash on every member call otherwise.
template <class T>
pybind11::detail::type_info* class_info() {
  static pybind11::detail::type_info* cached = nullptr;
  if (cached == nullptr) cached = pybind11::detail::get_type_info(typeid(T));
  return cached;
}

namespace value_lookup {

// The general search of constructed_value.
template <class T>
[[gnu::noinline]] T* constructed_value_of_any(pybind11::handle h, pybind11::detail::type_info* info) {
  if (!PyObject_TypeCheck(h.ptr(), info->type)) return nullptr;
  auto* inst = reinterpret_cast<pybind11::detail::instance*>(h.ptr());
  pybind11::detail::value_and_holder v_h = inst->get_value_and_holder(info, false);
  if (!v_h || !v_h.holder_constructed()) return nullptr;
  return v_h.template value_ptr<T>();
}

template <class T>
[[noreturn, gnu::noinline]] void refuse_uninitialized(pybind11::handle self) {
  pybind11::detail::type_info* info = class_info<T>();
  const char* expected = info != nullptr ? info->type->tp_name : "?";
  throw pybind11::type_error(std::string("expected an initialized '") + expected + "' object, got '" +
                             Py_TYPE(self.ptr())->tp_name + "'");
}

}  // namespace value_lookup

// Null when `h` is not an instance of T's class (or a subclass) or its value
// is not constructed. Never raises. Inlined: every property read of a walk
// over a page asks.
template <class T>
[[gnu::always_inline]] inline T* constructed_value(pybind11::handle h) {
  pybind11::detail::type_info* info = class_info<T>();
  if (info == nullptr) return nullptr;
  auto* inst = reinterpret_cast<pybind11::detail::instance*>(h.ptr());
  // An object of exactly T's class with one value in place: what every
  // member call of a walk over a page reads, without the general search.
  if (Py_TYPE(h.ptr()) == info->type && inst->simple_layout) {
    void* value = inst->simple_value_holder[0];
    return value != nullptr && inst->simple_holder_constructed ? static_cast<T*>(value) : nullptr;
  }
  return value_lookup::constructed_value_of_any<T>(h, info);
}

// The value behind `self` in a member of T's class: TypeError when `self` is
// not such an instance or its __init__ never ran (pybind11 would hand out
// uninitialised storage).
template <class T>
[[gnu::always_inline]] inline T& initialized_value(pybind11::handle self) {
  if (T* value = constructed_value<T>(self)) [[likely]] return *value;
  value_lookup::refuse_uninitialized<T>(self);
}

}  // namespace vostrel::py_bind
