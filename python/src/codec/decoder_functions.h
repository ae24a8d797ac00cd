// ascii85decode, asciihexdecode, lzwdecode, lzwdecode_with_earlychange and
// rldecode: the stream decoders on caller-supplied bytes, run without the
// interpreter lock on a private copy of the input.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind::codec {

void register_decoder_functions(pybind11::module_& m);

}  // namespace vostrel::py_bind::codec
