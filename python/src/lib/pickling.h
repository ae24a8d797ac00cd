// Pickling and copying of the module's objects.
//
// The classes hold native state that the default reduce cannot rebuild, and
// its protocol 0/1 path even asks the binding library's instance base for a
// bare instance, which it cannot make. So the base refuses such requests
// with TypeError, and every class that does not reduce itself refuses to be
// pickled or copied, as the interpreter's own native types do.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind {

// Makes the instance base's __new__ raise TypeError for a type without a
// registered native class. Call before any class is registered.
void guard_instance_base();

// Gives every class of `m` registered so far that has no __reduce__ of its
// own one that raises TypeError "cannot pickle '<type>' object". Call once
// every class is registered.
void refuse_pickling_by_default(pybind11::module_& m);

}  // namespace vostrel::py_bind
