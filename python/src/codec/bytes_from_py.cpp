/*
 * Names the caller in the TypeError raised when copy_unsigned_bytes yields nothing, and otherwise
 * moves the copied bytes out.
 */
#include "codec/bytes_from_py.h"

#include <string>

#include "lib/byte_buffer.h"

namespace vostrel::py_bind::codec {

Bytes bytes_from_py(const pybind11::handle& obj, const char* label) {
  std::optional<Bytes> bytes = copy_unsigned_bytes(obj);
  if (!bytes) throw pybind11::type_error(std::string(label) + " expects a bytes-like object");
  return std::move(*bytes);
}

}  // namespace vostrel::py_bind::codec
