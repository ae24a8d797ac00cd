/*
 * Provides the module's text decoding and number test, and the constants registered beside them.
 * Core text is UTF-8 in a C++ string and becomes a str only while the interpreter lock is held.
 */
#include "document/document_functions.h"

#include <optional>
#include <string>

#include "document/pdf_input.h"
#include "lib/module_function.h"
#include "lib/released_lock.h"
#include "lib/module_registry.h"
#include "utils/text_helpers.h"

namespace py = pybind11;

namespace vostrel::py_bind::document {

namespace {

py::str text_to_py(const std::string& text) {
  // Strict, so text that is not valid UTF-8 raises instead of being altered.
  PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

py::str decode_text(py::object data) {
  // Decoding works on a copy because other threads may change a bytearray once the lock is
  // released.
  std::optional<Bytes> bytes = copy_byte_buffer(data);
  if (!bytes) throw py::type_error("decode_text expects bytes-like object");
  std::string text;
  {
    ReleasedLock release;
    text = vostrel::decode_text(ByteView(bytes->data(), bytes->size()));
  }
  return text_to_py(text);
}

// An int of 64 bits or anything float() takes; never raises.
bool isnumber(py::handle obj) {
  const long long i = PyLong_AsLongLong(obj.ptr());
  // -1 is both a value and the failure mark, so the pending error decides. 2**70 overflows here
  // but passes as a float; "abc" fails both tests.
  if (!(i == -1 && PyErr_Occurred())) return true;
  PyErr_Clear();
  const double d = PyFloat_AsDouble(obj.ptr());
  if (!(d == -1.0 && PyErr_Occurred())) return true;
  PyErr_Clear();
  return false;
}

}  // namespace

void register_document_functions(py::module_& m) {
  def_function(m, "decode_text", &decode_text, "decode_text(data)", "Decode text using vostrel_core utilities.",
               py::arg("data"));
  def_function(
      m, "isnumber", [](py::object obj) { return isnumber(obj); }, "isnumber(obj)",
      "Check if an object is a number.", py::arg("obj"));
}

void register_document_constants(py::module_& m) {
  Bytes all_bytes(256);
  for (size_t i = 0; i < all_bytes.size(); ++i) all_bytes[i] = static_cast<uint8_t>(i);
  // Position i of the input is byte i, so the constant comes from the decoder itself and not from
  // a second table.
  add_name(m, "PDFDocEncoding", text_to_py(vostrel::decode_text(ByteView(all_bytes.data(), all_bytes.size()))));
  add_name(m, "INF", py::int_(2147483647));
  add_name(m, "MATRIX_IDENTITY", py::make_tuple(1.0, 0.0, 0.0, 1.0, 0.0, 0.0));
}

}  // namespace vostrel::py_bind::document
