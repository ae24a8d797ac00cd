// Text from bytes that should be UTF-8, read the way Python's own decoder
// reads it with errors="replace" (each bad sequence becomes U+FFFD), so that
// names shown or compared in Python agree with bytes.decode("utf-8", "replace").
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace vostrel::py_bind::convert {

pybind11::str utf8_lossy_str(std::string_view bytes);
// The same text as UTF-8.
std::string utf8_lossy_text(std::string_view bytes);

}  // namespace vostrel::py_bind::convert
