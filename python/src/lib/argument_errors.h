// Short TypeErrors for calls whose arguments do not bind.
//
// The binding library's own message for such a call names __init__ for a
// class, shows absent defaults as "= None" and holds the repr of every
// argument: a 50 MB bytes object makes a message of 200 million characters.
// Every bound function is entered through a wrapper instead: it matches the
// call to the parameter list first and, when that fails, raises a TypeError
// that names the function as Python shows it, gives its signature and
// describes each argument by its type (short values by their repr), without
// running the library's matching at all. A call that matches the list but
// that the library still refuses (an argument of a C++ type it cannot take)
// gets the same short message in place of the library's.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace vostrel::py_bind {

// Wraps `fn`, a function made by the binding library. `display` is the name
// in messages ("extract_text", "PDFDocument", "PDFDocument.getobj"),
// `signature` the call form as inspect.signature reads it, and `receivers`
// the leading arguments that the caller does not pass itself (1 for self or
// cls), which messages leave out of their counts. Anything else is left as
// it is.
void guard_function(pybind11::handle fn, const std::string& display, const std::string& signature,
                    size_t receivers);

// Wraps every function, method, constructor, property accessor, static and
// class method of the module and of its classes that is not wrapped yet.
// Called once, after every name is registered.
void guard_module_functions(pybind11::module_& m);

// How an argument appears in those messages: the repr of None, a bool, a
// float, an int within 64 bits and a short str or bytes; otherwise the type,
// with the length of a str, bytes, bytearray, list, tuple, dict or set.
std::string describe_argument(pybind11::handle value);

}  // namespace vostrel::py_bind
