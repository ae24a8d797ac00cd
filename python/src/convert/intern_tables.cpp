#include "convert/intern_tables.h"

#include <unordered_map>

#include "document/py_ps_name.h"
#include "lib/arg_convert.h"
#include "lib/poisonable_mutex.h"

namespace py = pybind11;

namespace vostrel::py_bind::convert {

namespace {

// Holds one strong reference per entry, never released.
using NameTable = PoisonableMutex<std::unordered_map<std::string, PyObject*>>;

// Created on first use; deliberately never destroyed, so nothing touches
// Python objects after the interpreter is gone.
template <class T>
NameTable& table_of() {
  static NameTable* table = new NameTable();
  return *table;
}

template <class T>
py::object intern(std::string name) {
  NameTable& table = table_of<T>();
  {
    auto guard = table.lock();
    if (!guard.broken()) {
      auto it = guard->find(name);
      if (it != guard->end()) return py::reinterpret_borrow<py::object>(it->second);
    }
  }
  // Created without the lock held: see the header.
  py::object created = py::cast(T{name, {}});
  py::object result;
  {
    auto guard = table.lock();
    if (guard.broken()) return created;
    auto [it, inserted] = guard->try_emplace(std::move(name), created.ptr());
    if (inserted) Py_INCREF(created.ptr());
    result = py::reinterpret_borrow<py::object>(it->second);
  }
  return result;  // `created` is dropped after the lock when it lost the race
}

template <class T>
bool is_interned(const std::string& name, const py::handle& obj) {
  auto guard = table_of<T>().lock();
  if (guard.broken()) return false;
  auto it = guard->find(name);
  return it != guard->end() && it->second == obj.ptr();
}

// A sequence of integers 0..255 as bytes; false (no error pending) otherwise.
bool int_sequence_bytes(PyObject* obj, std::string& out) {
  Py_ssize_t n = PySequence_Size(obj);
  if (n < 0) {
    PyErr_Clear();
    return false;
  }
  out.clear();
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_GetItem(obj, i);
    if (item == nullptr) {
      PyErr_Clear();
      return false;
    }
    long v = PyLong_AsLong(item);
    Py_DECREF(item);
    if (v == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    if (v < 0 || v > 255) return false;
    out.push_back(static_cast<char>(v));
  }
  return true;
}

}  // namespace

py::object intern_psliteral(std::string name) { return intern<PyPSLiteral>(std::move(name)); }
py::object intern_pskeyword(std::string name) { return intern<PyPSKeyword>(std::move(name)); }

bool is_interned_psliteral(const std::string& name, const py::handle& obj) {
  return is_interned<PyPSLiteral>(name, obj);
}
bool is_interned_pskeyword(const std::string& name, const py::handle& obj) {
  return is_interned<PyPSKeyword>(name, obj);
}

std::string ps_name_to_bytes(const py::handle& obj) {
  PyObject* o = obj.ptr();
  if (PyBytes_Check(o)) return std::string(PyBytes_AS_STRING(o), PyBytes_GET_SIZE(o));
  if (PyByteArray_Check(o)) return std::string(PyByteArray_AS_STRING(o), PyByteArray_GET_SIZE(o));
  std::string out;
  if (!PyUnicode_Check(o) && PySequence_Check(o) && int_sequence_bytes(o, out)) return out;
  return str_value(obj);
}

}  // namespace vostrel::py_bind::convert
