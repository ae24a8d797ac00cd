// Document bytes handed from Python to the core.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "model/shared_bytes.h"

namespace vostrel::py_bind {

// Owns one exported buffer view; released with the interpreter lock held
// (taken when needed), and left alone once the interpreter is finalised.
class PyBufferOwner {
 public:
  explicit PyBufferOwner(Py_buffer view) : buffer(view) {}
  PyBufferOwner(const PyBufferOwner&) = delete;
  PyBufferOwner& operator=(const PyBufferOwner&) = delete;
  ~PyBufferOwner();

  Py_buffer buffer;
};

// Shared: a zero-copy view of a read-only C-contiguous buffer.
// Owned: a copy.
struct PdfInput {
  std::variant<SharedBytes, Bytes> bytes;
  bool is_shared() const { return bytes.index() == 0; }
};

namespace document {

// TypeError "data must be a bytes-like object" for anything else.
PdfInput pdf_input_from_py(const pybind11::handle& data);

// A copy of the bytes of an accepted buffer (single unsigned bytes, as
// above); nullopt, with no error pending, for any other object.
std::optional<Bytes> copy_byte_buffer(const pybind11::handle& data);

// (copy of the bytes, path) from a bytes-like, path-like or file-like object.
// The path is in the file-system encoding (path_to_py gives the str back).
std::pair<Bytes, std::optional<std::string>> read_bytes_and_path(const pybind11::handle& fp);

}  // namespace document

}  // namespace vostrel::py_bind
