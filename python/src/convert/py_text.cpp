/*
 * Decodes bytes with Python's own UTF-8 decoder and, for C++ callers, encodes the resulting str
 * again, so both forms carry the same replacement characters.
 */
#include "convert/py_text.h"

namespace py = pybind11;

namespace vostrel::py_bind::convert {

py::str utf8_lossy_str(std::string_view bytes) {
  PyObject* s = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

std::string utf8_lossy_text(std::string_view bytes) {
  py::str s = utf8_lossy_str(bytes);
  Py_ssize_t n = 0;
  const char* u = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
  if (u == nullptr) throw py::error_already_set();
  // Copied, because u points into s and dies with it.
  return std::string(u, static_cast<size_t>(n));
}

}  // namespace vostrel::py_bind::convert
