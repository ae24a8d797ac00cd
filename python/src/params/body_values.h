// Reading Python values inside a body (settings dictionaries, geometries,
// page objects): no argument prefix on errors, and lenient probes that
// report a failed conversion as absent instead of raising.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vostrel::py_bind::params {

// A list or tuple (or subclass), or an instance of collections.abc.Sequence
// (so a str counts). Raises only when the abstract class cannot be imported.
bool is_sequence(const pybind11::handle& h);

// What float() takes (float, int, bool, __float__, __index__), raising the
// interpreter's own error otherwise (as_f64 of the kit is the probe).
double f64_value(const pybind11::handle& h);
// True, False or NumPy's boolean scalar; TypeError otherwise.
bool strict_bool_value(const pybind11::handle& h);
// An int (or __index__) from 0 to the largest size_t; TypeError or
// OverflowError otherwise.
size_t usize_value(const pybind11::handle& h);

// The value stored under `key` in a dict (or subclass), as the dict's own
// storage holds it; nullopt when absent.
std::optional<pybind11::object> dict_item(const pybind11::handle& dict, const char* key);

// The value under `key` as what float() takes; nullopt when absent or when
// it does not convert.
std::optional<double> dict_number(const pybind11::handle& dict, const char* key);

// The entries of a dict in its order, copied first so that conversions run
// by the caller cannot disturb the walk by changing the dict.
std::vector<std::pair<pybind11::object, pybind11::object>> dict_entries(const pybind11::handle& dict);

// Calls fn on each item of a sequence, fetched by index in order: a length
// that cannot be taken gives no items (the error is dropped), a failing fetch
// raises.
template <class Fn>
void for_each_item(const pybind11::handle& seq, Fn&& fn) {
  const Py_ssize_t n = PyObject_Length(seq.ptr());
  if (n < 0) {
    PyErr_Clear();
    return;
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    auto item = pybind11::reinterpret_steal<pybind11::object>(PySequence_GetItem(seq.ptr(), i));
    if (!item) throw pybind11::error_already_set();
    fn(item);
  }
}

}  // namespace vostrel::py_bind::params
