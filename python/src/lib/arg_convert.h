// Argument converters of the bindings. Every public parameter arrives as a
// py::object and is converted here, in parameter order, so that messages,
// OverflowError for out-of-range integers, strict bools and the
// "argument 'x': " prefix are the same everywhere. Absent and None stay
// distinct: an absent argument is the `absent()` sentinel.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vostrel::py_bind {

// The default value of parameters whose absence differs from None.
pybind11::object absent();
inline bool is_absent(const pybind11::handle& h) { return h.is(absent()); }

// Each converter raises TypeError "argument '<name>': <reason>" (or
// OverflowError, unprefixed) on failure; `name` may be "value" for setters.
double to_double(const pybind11::handle& h, const char* name);
bool to_strict_bool(const pybind11::handle& h, const char* name);
// Only a dict (or subclass) passes; returned as a new reference.
pybind11::dict to_dict(const pybind11::handle& h, const char* name);
std::string to_str(const pybind11::handle& h, const char* name);
// The same conversion inside a body: TypeError without the argument prefix
// (a str without a UTF-8 form raises its UnicodeEncodeError).
std::string str_value(const pybind11::handle& h);
uint64_t to_u64(const pybind11::handle& h, const char* name);
uint32_t to_u32(const pybind11::handle& h, const char* name);
size_t to_usize(const pybind11::handle& h, const char* name);
int64_t to_i64(const pybind11::handle& h, const char* name);
int32_t to_i32(const pybind11::handle& h, const char* name);
// None gives nullopt; any sequence but str of non-negative ints otherwise.
std::optional<std::vector<size_t>> to_optional_usize_list(const pybind11::handle& h,
                                                          const char* name);

// The strict bool reading without an argument: True, False and NumPy's
// boolean scalars give their value, anything else nullopt (nothing raised).
std::optional<bool> as_strict_bool(const pybind11::handle& h);

// Re-raises a pending TypeError with the argument prefix; other errors pass.
[[noreturn]] void raise_arg_error(const char* name);

// A property whose deleter raises AttributeError "can't delete attribute".
void def_rw_property(pybind11::handle cls, const char* name, pybind11::cpp_function getter,
                     pybind11::cpp_function setter, const char* doc = nullptr);

// A class method whose first argument is the class (PyClassMethod_New).
void def_classmethod(pybind11::handle cls, const char* name, pybind11::cpp_function fn);

}  // namespace vostrel::py_bind
