// Registration of every Python-visible name of _vostrel, in the fixed order
// that __all__ reports.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind {

// Appends `name` to the module's __all__ and sets the attribute.
void add_name(pybind11::module_& m, const char* name, pybind11::handle value);

// Runs every registration group in order; throws error_already_set on the
// first failing step.
void register_all(pybind11::module_& m);

}  // namespace vostrel::py_bind
