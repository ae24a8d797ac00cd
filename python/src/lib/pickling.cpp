/*
 * Makes bare instance creation and default pickling end in a Python TypeError. guard_instance_base
 * swaps the tp_new slot of the binding library's instance base for checked_base_new, which
 * forwards to the saved one. refuse_pickling_by_default later walks the registered types and adds
 * refuse_reduce as `__reduce__` where a type has none of its own.
 */
#include "lib/pickling.h"

#include <exception>
#include <string>

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

newfunc base_new = nullptr;

// The base's own __new__ throws a C++ exception through the interpreter's C
// frames (which ends the process) when the type has no registered class:
// answer that case here.
PyObject* checked_base_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  try {
    if (py::detail::all_type_info(type).empty()) {
      PyErr_Format(PyExc_TypeError, "cannot create '%.200s' instances", type->tp_name);
      return nullptr;
    }
    return base_new(type, args, kwargs);
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_TypeError, "instance creation failed");
  }
  return nullptr;
}

py::object refuse_reduce(py::handle self) {
  throw py::type_error(std::string("cannot pickle '") + Py_TYPE(self.ptr())->tp_name + "' object");
}

}  // namespace

void guard_instance_base() {
  auto* base = reinterpret_cast<PyTypeObject*>(py::detail::get_internals().instance_base);
  // A second call must stop here: it would save checked_base_new as base_new, which would then
  // call itself without end.
  if (base == nullptr || base->tp_new == &checked_base_new) return;
  base_new = base->tp_new;
  base->tp_new = &checked_base_new;
  PyType_Modified(base);
}

void refuse_pickling_by_default(py::module_& m) {
  const py::str module_name = m.attr("__name__");
  for (const auto& entry : py::detail::get_internals().registered_types_cpp) {
    PyTypeObject* tp = entry.second->type;
    PyObject* own_module = PyDict_GetItemString(tp->tp_dict, "__module__");
    // The registry can also hold classes of other modules built with the same library, and those
    // must stay as they are.
    if (own_module == nullptr || !py::handle(own_module).equal(module_name)) continue;
    // Looks in the type's own dict, since an ordinary lookup would find the `__reduce__` inherited
    // from `object`.
    if (PyDict_GetItemString(tp->tp_dict, "__reduce__") != nullptr) continue;
    py::handle type(reinterpret_cast<PyObject*>(tp));
    type.attr("__reduce__") = py::cpp_function(&refuse_reduce, py::name("__reduce__"), py::is_method(type));
  }
}

}  // namespace vostrel::py_bind
