#include "document/py_resource_manager.h"

#include <cstdint>
#include <optional>

#include "lib/arg_convert.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind::document {

namespace {

// spec.objid as an object number; nothing (no error) when it is missing or
// no unsigned 64-bit integer.
std::optional<uint64_t> objid_of_spec(py::handle spec) {
  PyObject* id = PyObject_GetAttrString(spec.ptr(), "objid");
  if (id == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  const unsigned long long v = PyLong_AsUnsignedLongLong(id);
  Py_DECREF(id);
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

}  // namespace

void register_resource_manager(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  py::class_<PyPDFResourceManager> cls(
      m, "PDFResourceManager",
      "PDFResourceManager(caching=True)\n--\n\n"
      "PDF resource manager, kept for compatibility with quorvale: it hands out font numbers.");
  cls.def(py::init([](py::object caching) {
            const bool on = is_absent(caching) ? true : to_strict_bool(caching, "caching");
            return PyPDFResourceManager{PDFResourceManager::with_caching(on), {}};
          }),
          py::arg("caching") = absent(), "__init__(self, caching=True)\n--\n\n");
  cls.def_property_readonly("caching", [](py::handle self) {
    PyPDFResourceManager& r = initialized_value<PyPDFResourceManager>(self);
    SharedUse use(r.use);
    return r.inner.caching_enabled();
  });
  cls.def(
      "get_font",
      [](py::handle self, py::object objid, py::object spec) {
        PyPDFResourceManager& r = initialized_value<PyPDFResourceManager>(self);
        ExclusiveUse use(r.use);
        // Of the font dictionary argument only its object number is used:
        // the core builds fonts from the document, not from this copy.
        const std::optional<uint64_t> id =
            objid.is_none() ? objid_of_spec(spec) : std::optional<uint64_t>(to_u64(objid, "objid"));
        return r.inner.get_font(id, PDFDict{});
      },
      py::arg("objid"), py::arg("spec"), "get_font(self, objid, spec)\n--\n\n");
  add_name(m, "PDFResourceManager", cls);
}

}  // namespace vostrel::py_bind::document
