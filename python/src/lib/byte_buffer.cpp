/*
 * Copies an object's buffer into bytes the caller owns, treating every refusal as an empty result
 * with the Python error cleared.
 */
#include "lib/byte_buffer.h"

namespace vostrel::py_bind {

namespace {

// "B", optionally after a byte-order or alignment mark; null means "B".
bool is_unsigned_byte_format(const char* f) {
  if (f == nullptr) return true;
  if (*f == '@' || *f == '=' || *f == '<' || *f == '>' || *f == '!') ++f;
  return f[0] == 'B' && f[1] == '\0';
}

}  // namespace

std::optional<Bytes> copy_unsigned_bytes(const pybind11::handle& obj) {
  Py_buffer view;
  // Shape, strides and format are requested but not writability, so read-only and strided
  // exporters are accepted too.
  if (PyObject_GetBuffer(obj.ptr(), &view, PyBUF_FULL_RO) != 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::optional<Bytes> out;
  if (view.itemsize == 1 && is_unsigned_byte_format(view.format)) {
    out.emplace(static_cast<size_t>(view.len));
    if (view.len > 0 && PyBuffer_ToContiguous(out->data(), &view, view.len, 'C') != 0) {
      PyErr_Clear();
      out.reset();
    }
  }
  PyBuffer_Release(&view);
  return out;
}

}  // namespace vostrel::py_bind
