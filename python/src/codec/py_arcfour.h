// _vostrel.Arcfour: the RC4 cipher driven from Python, one key stream per
// object across process() calls.
#pragma once

#include <pybind11/pybind11.h>

#include "document/security/arcfour.h"
#include "lib/use_counter.h"

namespace vostrel::py_bind {

struct PyArcfour {
  Arcfour inner;
  UseCounter use;
};

namespace codec {

void register_arcfour(pybind11::module_& m);

}  // namespace codec

}  // namespace vostrel::py_bind
