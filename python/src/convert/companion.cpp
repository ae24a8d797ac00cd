/*
 * Builds Python objects from classes of the quorvale package, which companion_class looks up at
 * the time of the call. Import, lookup and constructor errors pass to the caller, except in
 * ps_exception, which falls back to ValueError.
 */
#include "convert/companion.h"

#include "convert/py_text.h"

namespace py = pybind11;

namespace vostrel::py_bind::convert {

namespace {

py::object companion_class(const char* module, const char* name) {
  return py::module_::import(module).attr(name);
}

}  // namespace

py::object name_to_psliteral(std::string_view name) {
  return companion_class("quorvale.psparser", "PSLiteral")(py::bytes(name.data(), name.size()));
}

py::object make_objref(py::handle py_doc, uint32_t objid) {
  py::object doc = py_doc ? py::reinterpret_borrow<py::object>(py_doc) : py::none();
  return companion_class("quorvale.pdftypes", "PDFObjRef")(doc, objid);
}

py::object make_objref(uint32_t objid, uint32_t genno) {
  return companion_class("quorvale.pdftypes", "PDFObjRef")(py::none(), objid, genno);
}

py::object ps_exception(const char* class_name, const std::string& msg) {
  py::str text = utf8_lossy_str(msg);
  // The try covers import, lookup and call alike. `text` is made before it, so the fallback
  // carries the same message as the companion exception would.
  try {
    return companion_class("quorvale.psexceptions", class_name)(text);
  } catch (py::error_already_set&) {
    PyErr_Clear();
  }
  PyObject* error = PyObject_CallOneArg(PyExc_ValueError, text.ptr());
  if (error == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(error);
}

}  // namespace vostrel::py_bind::convert
