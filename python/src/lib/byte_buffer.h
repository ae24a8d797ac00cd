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

}  // namespace vostrel::py_bind
