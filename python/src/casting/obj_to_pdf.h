// The lenient conversion of Python values to PDF objects behind the safe_*
// functions: never raises, gives nothing for what it cannot convert.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>

#include "model/pdf_object.h"

namespace vostrel::py_bind::casting {

// Containers nested deeper than this give nothing, so that a deep value
// cannot exhaust the native stack.
constexpr size_t kMaxCastingDepth = 500;

// The first test that matches decides:
//   None                                   Null
//   True, False or a NumPy boolean scalar  Bool
//   an integer (after __index__), 64 bits  Int
//   anything float() takes                 Real
//   bytes                                  String (a copy)
//   str                                    String (its UTF-8; a str without
//                                          one gives nothing)
//   dict with str keys                     Dict
//   any other sequence                     Array
// A dict or sequence gives nothing when one of its keys or items does, when
// it contains itself, or when it nests too deep. Never raises; leaves no
// error pending.
std::optional<PDFObject> obj_to_pdf(const pybind11::handle& obj);

}  // namespace vostrel::py_bind::casting
