// Owned copies of Python buffers of unsigned single bytes: the input of the
// codec, cipher, font and utility functions, copied so that no reference to
// the caller's object outlives the conversion and other threads may change
// it while the core works.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

#include "model/shared_bytes.h"

namespace vostrel::py_bind {

// The contents, in C order, of the read-only buffer that `h` offers when its
// items are unsigned single bytes (bytes, bytearray, memoryviews and arrays of
// 'B', strided views too). nullopt, with no error pending, when `h` has no
// buffer, items of another type or size, or refuses the request. A buffer
// that was obtained but cannot be copied raises the host's error.
std::optional<Bytes> copy_byte_buffer(const pybind11::handle& h);

// A new bytes object holding a copy of `data`.
inline pybind11::bytes bytes_to_py(ByteView data) {
  return pybind11::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

}  // namespace vostrel::py_bind
