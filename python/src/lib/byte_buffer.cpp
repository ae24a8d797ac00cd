#include "lib/byte_buffer.h"

#include <cstring>

namespace vostrel::py_bind {

namespace {

// struct-module codes of one unsigned byte, after an optional byte-order mark.
bool is_unsigned_byte_format(const char* format) {
  if (format == nullptr) return true;  // no format means "B"
  if (std::strchr("@=<>!", *format) != nullptr && *format != '\0') ++format;
  return std::strcmp(format, "B") == 0;
}

}  // namespace

std::optional<Bytes> copy_byte_buffer(const pybind11::handle& h) {
  Py_buffer view;
  if (PyObject_GetBuffer(h.ptr(), &view, PyBUF_FORMAT | PyBUF_STRIDES) != 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  struct Release {
    Py_buffer* v;
    ~Release() { PyBuffer_Release(v); }
  } release{&view};
  if (view.itemsize != 1 || !is_unsigned_byte_format(view.format)) return std::nullopt;
  Bytes out(static_cast<size_t>(view.len));
  if (!out.empty() && PyBuffer_ToContiguous(out.data(), &view, view.len, 'C') != 0)
    throw pybind11::error_already_set();
  return out;
}

}  // namespace vostrel::py_bind
