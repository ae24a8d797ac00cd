// Bytes-like arguments of the codec, font and utility functions: always
// copied, so that the caller may change or release the object afterwards.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

#include "model/shared_bytes.h"

namespace vostrel::py_bind {

// A copy, in C order, of the buffer of `obj` when its items are single
// unsigned bytes (format "B"); contiguous or not. nullopt (no error pending)
// for anything else, str included.
std::optional<Bytes> copy_unsigned_bytes(const pybind11::handle& obj);

// A new bytes object holding a copy of `data`.
inline pybind11::bytes bytes_to_py(ByteView data) {
  return pybind11::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

}  // namespace vostrel::py_bind
