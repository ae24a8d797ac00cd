// The bytes-like input of the codec functions and classes.
#pragma once

#include <pybind11/pybind11.h>

#include "model/shared_bytes.h"

namespace vostrel::py_bind::codec {

// An owned copy of the unsigned bytes of `obj`'s buffer; anything else raises
// TypeError "<label> expects a bytes-like object".
Bytes bytes_from_py(const pybind11::handle& obj, const char* label);

}  // namespace vostrel::py_bind::codec
