#include "lib/module_registry.h"

#include "lib/argument_errors.h"
#include "lib/exit_gate.h"
#include "lib/groups.h"
#include "lib/pickling.h"
#include "params/py_laparams.h"

namespace py = pybind11;

namespace vostrel::py_bind {

void add_name(py::module_& m, const char* name, py::handle value) {
  // Read from the module's dict: asking the module for an "__all__" it does
  // not have yet would raise and format an error.
  PyObject* names = PyModule_GetDict(m.ptr());
  py::list all;
  if (PyObject* found = PyDict_GetItemString(names, "__all__")) {
    all = py::reinterpret_borrow<py::list>(found);
  } else {
    m.attr("__all__") = all;
  }
  all.append(py::str(name));
  m.attr(name) = value;
}

void register_all(py::module_& m) {
  // The binding library asks each class's scope for "__module__" and, a
  // module having none, for "__name__": every failed look-up on a module
  // raises and formats an error, twice per class. The module answers the
  // first with its name while its classes are made.
  m.attr("__module__") = m.attr("__name__");
  guard_instance_base();
  ExitGate::install();
  add_name(m, "__version__", py::str("1.1.0"));
  register_laparams(m);
  casting::register_group(m);
  codec::register_group(m);
  document::register_group(m);
  font::register_group(m);
  image::register_image_writer(m);
  layout::register_group(m);
  stream::register_group(m);
  table::register_group(m);
  utils::register_group(m);
  refuse_pickling_by_default(m);
  // Last: every function exists by now.
  guard_module_functions(m);
  py::delattr(m, "__module__");
}

}  // namespace vostrel::py_bind
