// Python values to core PDF values, and the name of literal-like objects.
// All functions need the interpreter lock and never release it.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "model/pdf_object.h"

namespace vostrel::py_bind::convert {

// Nesting beyond which py_to_pdf_object raises RecursionError even when the
// interpreter's recursion limit has been raised past what the native stack
// can take (a level costs about half a kilobyte of stack).
constexpr size_t kMaxPyNestingDepth = 2000;

// The first test that matches decides; failures inside tests 2 to 8 only
// move on to the next test:
//   1 None                                        Null
//   2 a _vostrel.PDFStream not in exclusive use   Stream (a copy of its core stream)
//   3 True, False or a NumPy boolean scalar       Bool
//   4 an integer (after __index__) in 64 bits     Int
//   5 anything float() takes (bigger ints too)    Real
//   6 bytes                                       String
//   7 literal-like (psliteral_name)               Name
//   8 str                                         Name
//   9 dict, keys str                              Dict
//  10 any other sequence (bytearray included)     Array
//  11 anything else: TypeError "unsupported PDF object type"
// A str without a UTF-8 form (lone surrogates) is unsupported. Every level
// counts against the interpreter's recursion limit (RecursionError).
PDFObject py_to_pdf_object(const pybind11::handle& obj);

// The items of a dict, in its order, by py_to_pdf_object; a key that is not
// a str raises TypeError.
PDFDict py_dict_to_pdf_dict(const pybind11::handle& dict);

// After obj.resolve() when the object has that method and the call succeeds;
// only the top level is resolved.
PDFObject py_to_pdf_object_resolving_refs(const pybind11::handle& obj);

// The name of a _vostrel.PSLiteral or PSKeyword, or of any object whose
// `name` attribute is bytes (read as UTF-8, bad sequences replaced) or a str.
// Never raises.
std::optional<std::string> psliteral_name(const pybind11::handle& obj);

// A dict whose keys and values are all str; TypeError otherwise.
std::map<std::string, std::string> py_any_to_string_map(const pybind11::handle& obj);

}  // namespace vostrel::py_bind::convert
