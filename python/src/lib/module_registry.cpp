#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind {

void add_name(py::module_& m, const char* name, py::handle value) {
  py::list all;
  if (py::hasattr(m, "__all__")) {
    all = m.attr("__all__");
  } else {
    m.attr("__all__") = all;
  }
  all.append(py::str(name));
  m.attr(name) = value;
}

void register_all(py::module_& m) {
  add_name(m, "__version__", py::str("1.1.0"));
  // Groups are added here, in order, as they are built.
}

}  // namespace vostrel::py_bind
