// Names of the Python object parameters in the signatures pybind11 writes
// for each function. Without these it demangles the C++ type name of every
// such parameter when the function is defined: hundreds of times at import.
// The names are those it writes for them, so every signature reads as before.
// Included first in every file of the module (see CMakeLists.txt).
#pragma once

#include <pybind11/cast.h>

namespace pybind11::detail {

template <>
struct handle_type_name<handle> {
  static constexpr auto name = const_name("handle");
};
template <>
struct handle_type_name<object> {
  static constexpr auto name = const_name("object");
};
template <>
struct handle_type_name<list> {
  static constexpr auto name = const_name("list");
};
template <>
struct handle_type_name<tuple> {
  static constexpr auto name = const_name("tuple");
};
template <>
struct handle_type_name<str> {
  static constexpr auto name = const_name("str");
};
template <>
struct handle_type_name<dict> {
  static constexpr auto name = const_name("dict");
};

}  // namespace pybind11::detail
