// Module functions that behave like the interpreter's own built-in functions
// of a module: their type is builtin_function_or_method, __self__ is the
// module, __module__ its name, and help() shows the text signature as the
// call form with the docstring below it.
//
//   def_function(m, "extract_text", &extract_text,
//                "extract_text(data, password=\"\", maxpages=0)",
//                "Extract text from PDF bytes.",
//                py::arg("data"), py::arg("password") = absent(),
//                py::arg("maxpages") = absent());
//
// `fn` and `extra` are what pybind11::cpp_function takes (a callable,
// py::arg with or without defaults); pybind11 binds the arguments and names
// the function in its TypeErrors. `signature` is the call form: the name, then
// the parameter list as inspect.signature reads it. `doc` may be empty (then
// __doc__ is None). The function is added with add_name, so it is also
// appended to __all__. Throws error_already_set (or std::logic_error for a
// signature that does not start with the name) when it cannot be added.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

#include "lib/module_registry.h"

namespace vostrel::py_bind {

// The built-in function of `m` named `name` that forwards every call to
// `impl`; def_function adds it to the module.
pybind11::object make_module_function(pybind11::module_& m, const char* name, pybind11::object impl,
                                      const char* signature, const char* doc);

template <class Fn, class... Extra>
void def_function(pybind11::module_& m, const char* name, Fn&& fn, const char* signature, const char* doc,
                  const Extra&... extra) {
  pybind11::cpp_function impl(std::forward<Fn>(fn), pybind11::name(name), extra...);
  add_name(m, name, make_module_function(m, name, std::move(impl), signature, doc));
}

}  // namespace vostrel::py_bind
