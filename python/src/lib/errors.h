// How core errors reach Python: ValueError with a per-call prefix followed by
// the error's display text, never chained.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <system_error>

#include "error/pdf_error.h"

namespace vostrel::py_bind {

[[noreturn]] inline void raise_value_error(const char* prefix, const PdfError& e) {
  throw pybind11::value_error(prefix + e.to_string());
}

// "<system description> (os error N)".
inline std::string os_error_text(const std::error_code& code) {
  return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

}  // namespace vostrel::py_bind
