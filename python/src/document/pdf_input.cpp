/*
 * Gets a document's bytes from whatever a Python caller passes. pdf_input_from_py accepts buffers
 * only, borrowing the memory when it can and copying it otherwise. read_bytes_and_path tries a
 * buffer, then a path, then a read() method, and returns bytes of its own. A view obtained from
 * get_byte_view must be released once: copy_view does so on both its exits, and PyBufferOwner does
 * so for a borrowed one.
 */
#include "document/pdf_input.h"

#include <cstring>
#include <memory>

#include "document/regular_file.h"
#include "lib/errors.h"
#include "lib/path_arg.h"
#include "lib/released_lock.h"

namespace py = pybind11;

namespace vostrel::py_bind {

PyBufferOwner::~PyBufferOwner() {
  // Left alone at exit: the interpreter may not be taken from here then.
  PyGILState_STATE state;
  // The last owner may go away on a thread that does not hold the interpreter lock, which
  // PyBuffer_Release needs.
  if (!ExitGate::take_lock(&state)) return;
  PyBuffer_Release(&buffer);
  ExitGate::drop_lock(state);
}

namespace {

// Requests a full read-only view of single unsigned bytes; false (no error
// pending) when the object does not qualify.
bool get_byte_view(PyObject* obj, Py_buffer* view) {
  if (PyObject_GetBuffer(obj, view, PyBUF_FULL_RO) != 0) {
    PyErr_Clear();
    return false;
  }
  const char* f = view->format;
  // A null format means unsigned bytes in the buffer protocol. Signed bytes, format "b", are
  // refused, and so are wider items such as those of array('H').
  bool format_ok = f == nullptr || std::strcmp(f, "B") == 0 || std::strcmp(f, "c") == 0;
  if (view->itemsize != 1 || !format_ok) {
    PyBuffer_Release(view);
    return false;
  }
  return true;
}

Bytes copy_view(Py_buffer* view) {
  Bytes out(static_cast<size_t>(view->len));
  // Gathers strided views as well: memoryview(b"abcdef")[::2] has length 3 and is copied as "ace".
  if (view->len > 0 && PyBuffer_ToContiguous(out.data(), view, view->len, 'C') != 0) {
    PyBuffer_Release(view);
    throw py::error_already_set();
  }
  PyBuffer_Release(view);
  return out;
}

// The whole file, read with the interpreter lock released; ValueError
// "failed to read <path>: <system error>" on failure.
Bytes read_file(const py::handle& path_str, const std::string& path) {
  // Declared outside the block so that the outcome, error included, outlives the released lock;
  // the Python exception is built only once the lock is back.
  std::optional<Result<Bytes>> r;
  {
    ReleasedLock release;
    auto file = RegularFile::open(path);
    r.emplace(file.ok() ? file->read_all() : Result<Bytes>(std::move(file).error()));
  }
  if (r->ok()) return std::move(*r).value();
  const PdfError& e = r->error();
  const std::string text = e.kind() == PdfError::Kind::Io ? os_error_text(e.io_code()) : e.to_string();
  PyObject* msg = PyUnicode_FromFormat("failed to read %U: %s", path_str.ptr(), text.c_str());
  if (msg == nullptr) throw py::error_already_set();
  PyErr_SetObject(PyExc_ValueError, msg);
  // PyErr_SetObject took a reference of its own, so this one is given up.
  Py_DECREF(msg);
  throw py::error_already_set();
}

Bytes bytes_from_read_result(const py::handle& r) {
  if (PyBytes_Check(r.ptr())) {
    char* p = PyBytes_AS_STRING(r.ptr());
    return Bytes(p, p + PyBytes_GET_SIZE(r.ptr()));
  }
  if (PyByteArray_Check(r.ptr())) {
    char* p = PyByteArray_AS_STRING(r.ptr());
    return Bytes(p, p + PyByteArray_GET_SIZE(r.ptr()));
  }
  // A str would pass the sequence test below, so it is refused first; a file opened in text mode
  // ends here.
  if (PyUnicode_Check(r.ptr())) throw py::type_error("Can't extract `str` to `Vec`");
  if (!PySequence_Check(r.ptr()))
    throw py::type_error("'" + std::string(Py_TYPE(r.ptr())->tp_name) +
                         "' object cannot be converted to 'Sequence'");
  Py_ssize_t n = PySequence_Size(r.ptr());
  if (n < 0) throw py::error_already_set();
  Bytes out;
  out.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(r.ptr(), i));
    if (!item) throw py::error_already_set();
    long v = PyLong_AsLong(item.ptr());
    // A genuine -1 has no pending error and falls through to the range test, which raises
    // ValueError.
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (v < 0 || v > 255) throw py::value_error("byte must be in range(0, 256)");
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

}  // namespace

namespace document {

PdfInput pdf_input_from_py(const py::handle& data) {
  Py_buffer view;
  if (!get_byte_view(data.ptr(), &view)) throw py::type_error("data must be a bytes-like object");
  // Borrowing needs both conditions: a writable buffer such as a bytearray could change while in
  // use, and a strided one is not a single run of bytes.
  if (view.readonly && PyBuffer_IsContiguous(&view, 'C')) {
    auto owner = std::make_shared<PyBufferOwner>(view);
    // Pointer and length are read out before owner is moved from in the return.
    const auto* p = static_cast<const uint8_t*>(owner->buffer.buf);
    size_t n = static_cast<size_t>(owner->buffer.len);
    return PdfInput{SharedBytes(std::move(owner), p, n)};
  }
  return PdfInput{copy_view(&view)};
}

std::optional<Bytes> copy_byte_buffer(const py::handle& data) {
  Py_buffer view;
  if (!get_byte_view(data.ptr(), &view)) return std::nullopt;
  return copy_view(&view);
}

std::pair<Bytes, std::optional<std::string>> read_bytes_and_path(const py::handle& fp) {
  if (std::optional<Bytes> bytes = copy_byte_buffer(fp)) return {std::move(*bytes), std::nullopt};

  // Path-like naming a regular file; a str that cannot name a file (a NUL,
  // an unencodable character) names none.
  py::object path_str;
  try {
    path_str = py::module_::import("os").attr("fspath")(fp);
  } catch (py::error_already_set&) {
    PyErr_Clear();
  }
  // A path that names no regular file is not an error yet. A str then fails the read lookup below,
  // so a missing file raises TypeError.
  if (std::optional<std::string> path = path_from_py_or_none(path_str); path && is_regular_file(*path))
    return {read_file(path_str, *path), path};

  // File-like.
  PyObject* read = PyObject_GetAttrString(fp.ptr(), "read");
  if (!read) {
    if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
      PyErr_Clear();
      throw py::type_error("expected bytes-like object, file-like object, or path-like");
    }
    throw py::error_already_set();
  }
  py::object read_fn = py::reinterpret_steal<py::object>(read);
  std::optional<unsigned long long> start;
  try {
    // Asked before read(), which moves the position. If tell() fails, or gives a negative number
    // or a non-int, start stays empty and no seek is tried.
    py::object t = fp.attr("tell")();
    if (PyLong_Check(t.ptr())) {
      unsigned long long v = PyLong_AsUnsignedLongLong(t.ptr());
      if (!(v == static_cast<unsigned long long>(-1) && PyErr_Occurred())) start = v;
      PyErr_Clear();
    }
  } catch (py::error_already_set&) {
    PyErr_Clear();
  }
  py::object r = read_fn();
  Bytes bytes = bytes_from_read_result(r);
  if (start) {
    try {
      // Puts the file back where the caller had it; a file that cannot seek still yields the bytes
      // already read.
      fp.attr("seek")(*start);
    } catch (py::error_already_set&) {
      PyErr_Clear();
    }
  }
  std::optional<std::string> name;
  try {
    name = path_from_py_or_none(fp.attr("name"));
  } catch (py::error_already_set&) {
    PyErr_Clear();
  }
  // The name is only extra information here, since the bytes came from read(). One that names no
  // regular file, as "<stdin>" normally does, is dropped.
  if (name && !is_regular_file(*name)) name.reset();
  return {std::move(bytes), name};
}

}  // namespace document

}  // namespace vostrel::py_bind
