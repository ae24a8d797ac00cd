// Argument converters of the bindings. Every public parameter arrives as a
// py::object and is converted here, in parameter order, so that messages,
// OverflowError for out-of-range integers, strict bools and the
// "argument 'x': " prefix are the same everywhere. Absent and None stay
// distinct: an absent argument is the `absent()` sentinel.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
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
// OverflowError "out of range integral type conversion attempted".
[[noreturn]] void raise_int_overflow();

// An integer (after __index__) of the width of T; OverflowError when it does
// not fit (negative values for unsigned T included).
template <class T>
T to_int(const pybind11::handle& h, const char* name) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  if constexpr (std::is_signed_v<T>) {
    const int64_t v = to_i64(h, name);
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) raise_int_overflow();
    return static_cast<T>(v);
  } else {
    const uint64_t v = to_u64(h, name);
    if (v > std::numeric_limits<T>::max()) raise_int_overflow();
    return static_cast<T>(v);
  }
}

// A `tuple` of exactly `n` numbers into `out`. Another type raises TypeError
// "argument '<name>': '<type>' object cannot be converted to 'PyTuple'",
// another length ValueError "expected tuple of length <n>, but got tuple of
// length <m>" (no prefix), an element that is not a number its TypeError,
// prefixed.
void to_double_tuple(const pybind11::handle& h, const char* name, double* out, size_t n);
// The elements (borrowed) of such a tuple of exactly `n` elements, with the
// same two errors, for callers that convert the elements themselves.
std::vector<pybind11::handle> to_tuple_items(const pybind11::handle& h, const char* name, size_t n);
// The items of any sequence but a str, fetched by index in order. TypeError
// "argument '<name>': Can't extract `str` to `Vec`" for a str, "... '<type>'
// object cannot be converted to 'Sequence'" for a non-sequence.
std::vector<pybind11::object> to_sequence_items(const pybind11::handle& h, const char* name);
// The same inside a body: the TypeErrors without the argument prefix, raised
// as error_already_set.
std::vector<pybind11::object> sequence_values(const pybind11::handle& h);
// "expected tuple of length <n>, but got tuple of length <m>".
std::string tuple_length_message(size_t expected, size_t got);
template <size_t N>
std::array<double, N> to_double_tuple(const pybind11::handle& h, const char* name) {
  std::array<double, N> out{};
  to_double_tuple(h, name, out.data(), N);
  return out;
}

// None gives nullopt; any sequence but str of non-negative ints otherwise.
std::optional<std::vector<size_t>> to_optional_usize_list(const pybind11::handle& h,
                                                          const char* name);

// The strict bool reading without an argument: True, False and NumPy's
// boolean scalars give their value, anything else nullopt (nothing raised).
std::optional<bool> as_strict_bool(const pybind11::handle& h);
// The same for integers (after __index__, within 64 bits), reals (what
// float() takes) and the UTF-8 text of a str (none for a str with lone
// surrogates): nullopt, with no error pending, where the conversion fails.
std::optional<int64_t> as_i64(const pybind11::handle& h);
std::optional<double> as_f64(const pybind11::handle& h);
std::optional<std::string> as_utf8(const pybind11::handle& h);

// Re-raises a pending TypeError with the argument prefix; other errors pass.
[[noreturn]] void raise_arg_error(const char* name);

// A property whose deleter raises AttributeError "can't delete attribute".
void def_rw_property(pybind11::handle cls, const char* name, pybind11::cpp_function getter,
                     pybind11::cpp_function setter, const char* doc = nullptr);

// A class method whose first argument is the class (PyClassMethod_New).
void def_classmethod(pybind11::handle cls, const char* name, pybind11::cpp_function fn);

}  // namespace vostrel::py_bind
