// Entry point of the _vostrel extension module.
//
// The module is initialised by hand rather than through PYBIND11_MODULE: the
// module object is created once per process and handed out again on a second
// initialisation, and a different interpreter is refused.
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>

#include "lib/module_registry.h"

namespace py = pybind11;

namespace {

PyModuleDef vostrel_module_def = {
    PyModuleDef_HEAD_INIT,
    "_vostrel",
    "Python module for vostrel PDF library.",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

constexpr const char* kNoSubinterpreters = "_vostrel does not support loading in subinterpreters";

PyObject* cached_module = nullptr;
constexpr int64_t no_interpreter = -1;
std::atomic<int64_t> owner_interpreter{no_interpreter};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit__vostrel() {
  PyInterpreterState* interp = PyInterpreterState_Get();
  // The binding library starts up through the main interpreter's thread
  // state and would wait forever inside another one: refuse it before.
  int64_t expected = no_interpreter;
  const int64_t id = PyInterpreterState_GetID(interp);
  if (id == -1 && PyErr_Occurred()) return nullptr;
  if (interp != PyInterpreterState_Main() ||
      (!owner_interpreter.compare_exchange_strong(expected, id) && expected != id)) {
    PyErr_SetString(PyExc_ImportError, kNoSubinterpreters);
    return nullptr;
  }
  if (cached_module != nullptr) {
    Py_INCREF(cached_module);
    return cached_module;
  }
  PyObject* raw = PyModule_Create(&vostrel_module_def);
  if (raw == nullptr) return nullptr;
  try {
    py::module_ m = py::reinterpret_steal<py::module_>(raw);
    vostrel::py_bind::register_all(m);
    cached_module = m.release().ptr();
  } catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
    return nullptr;
  }
  Py_INCREF(cached_module);
  return cached_module;
}
