/*
 * Turns a Python str into the bytes of a file name and back, and asks the file system about such a
 * name. Both readers share encode, which leaves its error pending. path_from_py raises that error
 * under the argument's name, while path_from_py_or_none clears it before it reports none.
 */
#include "lib/path_arg.h"

#include <sys/stat.h>

#include "lib/arg_convert.h"
#include "lib/released_lock.h"

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

// The file-system encoding of a str; none with the encoder's error pending.
std::optional<std::string> encode(PyObject* s) {
  PyObject* b = PyUnicode_EncodeFSDefault(s);
  if (b == nullptr) return std::nullopt;
  std::string out(PyBytes_AS_STRING(b), static_cast<size_t>(PyBytes_GET_SIZE(b)));
  Py_DECREF(b);
  return out;
}

}  // namespace

std::string path_from_py(const py::handle& h, const char* name) {
  if (!PyUnicode_Check(h.ptr())) (void)to_str(h, name);  // not a str: raises the text argument's TypeError
  std::optional<std::string> path = encode(h.ptr());
  if (!path) raise_arg_error(name);
  // System calls stop at the first NUL, so "a\0b" would silently name the file "a".
  if (path->find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return std::move(*path);
}

std::optional<std::string> path_from_py_or_none(const py::handle& h) {
  if (!h || !PyUnicode_Check(h.ptr())) return std::nullopt;
  std::optional<std::string> path = encode(h.ptr());
  if (!path) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (path->find('\0') != std::string::npos) return std::nullopt;
  return path;
}

py::str path_to_py(const std::string& path) {
  PyObject* s = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

bool is_regular_file(const std::string& path) {
  // stat can block, so other Python threads may run meanwhile; no Python object may be touched
  // until this scope ends.
  ReleasedLock release;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace vostrel::py_bind
