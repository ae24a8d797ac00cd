#include "layout/converters/py_writer.h"

#include "lib/exit_gate.h"

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

// Holds the interpreter lock for a scope; a thread that holds it already
// keeps holding it afterwards. Not held when refused at interpreter exit.
class LockHold {
 public:
  LockHold() : held_(ExitGate::take_lock(&state_)) {}
  ~LockHold() {
    if (held_) ExitGate::drop_lock(state_);
  }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;
  bool held() const { return held_; }

 private:
  PyGILState_STATE state_{};
  bool held_;
};

constexpr const char* kExiting = "interpreter exiting";

// Method names, made once (the module lives in one interpreter).
PyObject* name_object(const char* name) {
  PyObject* s = PyUnicode_InternFromString(name);
  if (s == nullptr) throw py::error_already_set();
  return s;
}

PyObject* write_name() {
  static PyObject* name = name_object("write");
  return name;
}

PyObject* flush_name() {
  static PyObject* name = name_object("flush");
  return name;
}

// The text of a str object, or nothing (no error left pending).
std::optional<std::string> utf8_of(PyObject* s) {
  if (s == nullptr || !PyUnicode_Check(s)) return std::nullopt;
  Py_ssize_t n = 0;
  const char* u = PyUnicode_AsUTF8AndSize(s, &n);
  if (u == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(u, static_cast<size_t>(n));
}

std::string qualified_name(PyObject* type) {
  py::object q = py::reinterpret_steal<py::object>(PyObject_GetAttrString(type, "__qualname__"));
  if (!q) PyErr_Clear();
  if (auto text = utf8_of(q.ptr())) return *text;
  return reinterpret_cast<PyTypeObject*>(type)->tp_name;
}

std::string str_of_exception(PyObject* value) {
  py::object s = py::reinterpret_steal<py::object>(PyObject_Str(value));
  if (!s) PyErr_Clear();
  if (auto text = utf8_of(s.ptr())) return *text;
  return "<exception str() failed>";
}

// io.BytesIO and the C function behind its `write`, found once.
struct BytesIOWrite {
  PyTypeObject* type = nullptr;
  PyCFunction write = nullptr;
};

const BytesIOWrite& bytes_io_write() {
  static const BytesIOWrite found = [] {
    BytesIOWrite w;
    py::object type = py::module_::import("io").attr("BytesIO");
    py::object method = type().attr("write");
    if (PyType_Check(type.ptr()) && PyCFunction_Check(method.ptr())) {
      w.type = reinterpret_cast<PyTypeObject*>(type.ptr());
      w.write = PyCFunction_GET_FUNCTION(method.ptr());
    }
    return w;
  }();
  return found;
}

bool is_interrupt(PyObject* value) {
  return PyErr_GivenExceptionMatches(value, PyExc_KeyboardInterrupt) ||
         PyErr_GivenExceptionMatches(value, PyExc_SystemExit);
}

}  // namespace

std::string PyWriter::take_exception() {
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  py::object t = py::reinterpret_steal<py::object>(type);
  py::object v = py::reinterpret_steal<py::object>(value);
  py::object trace = py::reinterpret_steal<py::object>(tb);
  if (!v) return "<unknown exception>";
  if (trace) PyException_SetTraceback(v.ptr(), trace.ptr());
  std::string text = qualified_name(t.ptr()) + ": " + str_of_exception(v.ptr());
  if (interrupt.is_none() && is_interrupt(v.ptr())) interrupt = std::move(v);
  return text;
}

bool PyWriter::can_join() const {
  const BytesIOWrite& w = bytes_io_write();
  if (w.type == nullptr || Py_TYPE(outfp.ptr()) != w.type) return false;
  // An instance attribute named "write" would shadow the type's method.
  py::object method =
      py::reinterpret_steal<py::object>(PyObject_GetAttr(outfp.ptr(), write_name()));
  if (!method) {
    PyErr_Clear();
    return false;
  }
  if (!PyCFunction_Check(method.ptr()) || PyCFunction_GET_SELF(method.ptr()) != outfp.ptr() ||
      PyCFunction_GET_FUNCTION(method.ptr()) != w.write)
    return false;
  // A closed buffer refuses each write at once, with its error.
  py::object closed =
      py::reinterpret_steal<py::object>(PyObject_GetAttrString(outfp.ptr(), "closed"));
  if (!closed) PyErr_Clear();
  return closed.ptr() == Py_False;
}

WriteResult PyWriter::write_joined() {
  if (joined_.empty()) return WriteResult::success();
  WriteResult r = write_view_of_joined();
  joined_.clear();
  // Kept for the next chunks unless one huge chunk grew it.
  if (joined_.capacity() > 4 * kJoinLimit) joined_.shrink_to_fit();
  return r;
}

// The buffer's own write copies what it is given and keeps nothing, so it
// reads the joined chunks in place: no bytes object of a page's size (and its
// fresh pages of memory) is made and thrown away.
WriteResult PyWriter::write_view_of_joined() {
  LockHold lock;
  if (!lock.held()) return WriteResult::io_error(kExiting);
  if (!interrupt.is_none()) return WriteResult::io_error("interrupted");
  py::object view = py::reinterpret_steal<py::object>(
      PyMemoryView_FromMemory(joined_.data(), static_cast<Py_ssize_t>(joined_.size()), PyBUF_READ));
  if (!view) return WriteResult::io_error(take_exception());
  py::object result = py::reinterpret_steal<py::object>(
      PyObject_CallMethodOneArg(outfp.ptr(), write_name(), view.ptr()));
  WriteResult r = result ? WriteResult::success() : WriteResult::io_error(take_exception());
  // Nothing may read the buffer once it changes.
  py::object released =
      py::reinterpret_steal<py::object>(PyObject_CallMethod(view.ptr(), "release", nullptr));
  if (!released) PyErr_Clear();
  return r;
}

WriteResult PyWriter::write_first(ByteView chunk) {
  if (chunk.empty()) return WriteResult::success();
  bool join = !joined_.empty();
  if (!join) {
    LockHold lock;
    join = lock.held() && can_join();
  }
  if (!join) return call_write(chunk);
  // Room for the limit and a usual chunk past it, taken once.
  constexpr size_t kJoinRoom = kJoinLimit + kJoinLimit / 4;
  if (joined_.capacity() < kJoinRoom) joined_.reserve(kJoinRoom);
  joined_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  if (joined_.size() >= kJoinLimit) return write_joined();
  return WriteResult::success();
}

WriteResult PyWriter::call_write(ByteView chunk) {
  LockHold lock;
  if (!lock.held()) return WriteResult::io_error(kExiting);
  if (!interrupt.is_none()) return WriteResult::io_error("interrupted");
  py::object data = py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(
      reinterpret_cast<const char*>(chunk.data()), static_cast<Py_ssize_t>(chunk.size())));
  if (!data) return WriteResult::io_error(take_exception());
  py::object result = py::reinterpret_steal<py::object>(
      PyObject_CallMethodOneArg(outfp.ptr(), write_name(), data.ptr()));
  if (!result) return WriteResult::io_error(take_exception());
  return WriteResult::success();
}

WriteResult PyWriter::flush() {
  (void)write_joined();
  LockHold lock;
  if (!lock.held()) return WriteResult::io_error(kExiting);
  if (!interrupt.is_none()) return WriteResult::io_error("interrupted");
  py::object attr = py::reinterpret_steal<py::object>(PyObject_GetAttr(outfp.ptr(), flush_name()));
  if (!attr) {
    if (PyErr_ExceptionMatches(PyExc_AttributeError))
      PyErr_Clear();
    else
      (void)take_exception();  // nothing to flush either way
    return WriteResult::success();
  }
  attr = py::object();
  // Looked up again by the call, as a method.
  py::object result =
      py::reinterpret_steal<py::object>(PyObject_CallMethodNoArgs(outfp.ptr(), flush_name()));
  if (!result) return WriteResult::io_error(take_exception());
  return WriteResult::success();
}

void PyWriter::raise_pending_interrupt() {
  if (interrupt.is_none()) return;
  py::object value = std::exchange(interrupt, py::none());
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value.ptr()));
  Py_INCREF(type);
  PyObject* tb = PyException_GetTraceback(value.ptr());
  PyErr_Restore(type, value.release().ptr(), tb);
  throw py::error_already_set();
}

}  // namespace vostrel::py_bind
