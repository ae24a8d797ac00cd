#include "casting/obj_to_pdf.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lib/arg_convert.h"

namespace py = pybind11;

namespace vostrel::py_bind::casting {

namespace {

// The containers on the way down to the current value: meeting one again
// means the value contains itself.
using Path = std::vector<PyObject*>;

std::optional<PDFObject> convert(PyObject* o, Path& path);

std::optional<PDFObject> convert_dict(PyObject* o, Path& path) {
  // A snapshot of the items: converting a value may run code that changes
  // the dict.
  py::object items = py::reinterpret_steal<py::object>(PyDict_Items(o));
  if (!items) return std::nullopt;
  PDFDict dict;
  for (Py_ssize_t i = 0, n = PyList_GET_SIZE(items.ptr()); i < n; ++i) {
    PyObject* pair = PyList_GET_ITEM(items.ptr(), i);
    PyObject* key = PyTuple_GET_ITEM(pair, 0);
    std::optional<std::string> name = as_utf8(key);
    if (!name) return std::nullopt;
    std::optional<PDFObject> value = convert(PyTuple_GET_ITEM(pair, 1), path);
    if (!value) return std::nullopt;
    dict.insert_or_assign(std::move(*name), std::move(*value));
  }
  return PDFObject::make_dict(std::move(dict));
}

std::optional<PDFObject> convert_sequence(PyObject* o, Path& path) {
  const Py_ssize_t n = PySequence_Size(o);
  if (n < 0) return std::nullopt;
  PDFArray array;
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(o, i));
    if (!item) return std::nullopt;
    std::optional<PDFObject> value = convert(item.ptr(), path);
    if (!value) return std::nullopt;
    array.push_back(std::move(*value));
  }
  return PDFObject::make_array(std::move(array));
}

std::optional<PDFObject> convert_container(PyObject* o, Path& path) {
  const bool is_dict = PyDict_Check(o);
  if (!is_dict && !PySequence_Check(o)) return std::nullopt;
  if (path.size() >= kMaxCastingDepth || std::find(path.begin(), path.end(), o) != path.end())
    return std::nullopt;
  path.push_back(o);
  std::optional<PDFObject> out = is_dict ? convert_dict(o, path) : convert_sequence(o, path);
  path.pop_back();
  return out;
}

std::optional<PDFObject> convert(PyObject* o, Path& path) {
  if (o == Py_None) return PDFObject::null();
  if (std::optional<bool> b = as_strict_bool(o)) return PDFObject::make_bool(*b);
  if (std::optional<int64_t> i = as_i64(o)) return PDFObject::make_int(*i);
  if (std::optional<double> d = as_f64(o)) return PDFObject::make_real(*d);
  if (PyBytes_Check(o)) {
    return PDFObject::make_string(
        std::string_view(PyBytes_AS_STRING(o), static_cast<size_t>(PyBytes_GET_SIZE(o))));
  }
  if (PyUnicode_Check(o)) {
    // A str without UTF-8 (lone surrogates) would pass as a sequence of
    // one-character strs that fail the same way: it gives nothing.
    std::optional<std::string> text = as_utf8(o);
    if (!text) return std::nullopt;
    return PDFObject::make_string(std::string_view(*text));
  }
  return convert_container(o, path);
}

}  // namespace

std::optional<PDFObject> obj_to_pdf(const py::handle& obj) {
  Path path;
  std::optional<PDFObject> out = convert(obj.ptr(), path);
  PyErr_Clear();
  return out;
}

}  // namespace vostrel::py_bind::casting
