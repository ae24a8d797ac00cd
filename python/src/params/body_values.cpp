/*
 * Converts single Python values and dict entries to C++ for code that reads settings and
 * geometries. The *_value functions raise the plain Python error, while dict_number gives nullopt
 * for a value that fails. dict_item and dict_entries hand out owned references, so a value
 * outlives a change that a later conversion makes to the dict.
 */
#include "params/body_values.h"

#include <string>

#include "lib/arg_convert.h"

namespace py = pybind11;

namespace vostrel::py_bind::params {

bool is_sequence(const py::handle& h) {
  if (PyList_Check(h.ptr()) || PyTuple_Check(h.ptr())) return true;
  // Imported once and kept for the process; the module is never unloaded.
  static PyObject* sequence_abc = [] {
    py::object cls = py::module_::import("collections.abc").attr("Sequence");
    // The reference is given up for good, so no destructor touches the object at process exit,
    // when the interpreter may be gone.
    return cls.release().ptr();
  }();
  const int r = PyObject_IsInstance(h.ptr(), sequence_abc);
  if (r < 0) throw py::error_already_set();
  return r == 1;
}

double f64_value(const py::handle& h) {
  const double v = PyFloat_AsDouble(h.ptr());
  // -1.0 is also a valid value, so only a pending error tells a failure from a real -1.0.
  if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

bool strict_bool_value(const py::handle& h) {
  if (std::optional<bool> b = as_strict_bool(h)) return *b;
  throw py::type_error("'" + std::string(Py_TYPE(h.ptr())->tp_name) +
                       "' object cannot be converted to 'PyBool'");
}

size_t usize_value(const py::handle& h) {
  // Refuses floats, so 3.0 raises TypeError and is not cut to 3; a negative int passes here and
  // raises OverflowError in the next conversion.
  py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(h.ptr()));
  if (!index) throw py::error_already_set();
  const size_t v = PyLong_AsSize_t(index.ptr());
  if (v == static_cast<size_t>(-1) && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

std::optional<py::object> dict_item(const py::handle& dict, const char* key) {
  py::str k(key);
  // Unlike PyDict_GetItem, this keeps an error from comparing keys pending, so it is not mistaken
  // for an absent key.
  PyObject* v = PyDict_GetItemWithError(dict.ptr(), k.ptr());
  if (v == nullptr) {
    if (PyErr_Occurred()) throw py::error_already_set();
    return std::nullopt;
  }
  return py::reinterpret_borrow<py::object>(v);
}

std::optional<double> dict_number(const py::handle& dict, const char* key) {
  std::optional<py::object> v = dict_item(dict, key);
  return v ? as_f64(*v) : std::nullopt;
}

std::vector<std::pair<py::object, py::object>> dict_entries(const py::handle& dict) {
  py::object items = py::reinterpret_steal<py::object>(PyDict_Items(dict.ptr()));
  if (!items) throw py::error_already_set();
  const Py_ssize_t n = PyList_GET_SIZE(items.ptr());
  std::vector<std::pair<py::object, py::object>> out;
  out.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* pair = PyList_GET_ITEM(items.ptr(), i);
    out.emplace_back(py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(pair, 0)),
                     py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(pair, 1)));
  }
  return out;
}

}  // namespace vostrel::py_bind::params
