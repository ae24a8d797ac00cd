// _vostrel.CCITTFaxDecoder: Group 4 fax data to packed lines, fed and read
// from Python.
#pragma once

#include <pybind11/pybind11.h>

#include "codec/ccitt_fax_decoder.h"
#include "lib/use_counter.h"

namespace vostrel::py_bind {

struct PyCCITTFaxDecoder {
  CCITTFaxDecoder decoder;
  UseCounter use;
};

namespace codec {

void register_ccitt_fax_decoder(pybind11::module_& m);

}  // namespace codec

}  // namespace vostrel::py_bind
