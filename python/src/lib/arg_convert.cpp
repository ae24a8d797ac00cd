/*
 * Converts Python arguments to C++ values and turns failures into Python errors. The to_ functions
 * raise, sending most failures through raise_arg_error so that a TypeError names the argument. The
 * as_ functions clear the error and return nullopt instead, so a caller can try another type. Both
 * kinds use the interpreter's pending error, so they must run with its lock held and without an
 * earlier error pending. The sentinel for omitted arguments and helpers that attach properties and
 * class methods are here too.
 */
#include "lib/arg_convert.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

// Shown where the signature of a call that failed lists the defaults: to the
// caller an argument left out reads as None.
PyObject* absent_repr(PyObject*) { return PyUnicode_FromString("None"); }

PyType_Slot absent_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(absent_repr)}, {0, nullptr}};
// The size is that of a bare object: the sentinel has no state and matters only by its identity.
PyType_Spec absent_spec = {"_vostrel._Absent", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT, absent_slots};

}  // namespace

py::object absent() {
  // One sentinel per process, never released.
  static PyObject* sentinel = [] {
    PyObject* type = PyType_FromSpec(&absent_spec);
    if (type == nullptr) throw py::error_already_set();
    PyObject* o = PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(type), 0);
    Py_DECREF(type);  // the instance holds its type
    if (o == nullptr) throw py::error_already_set();
    return o;
  }();
  return py::reinterpret_borrow<py::object>(sentinel);
}

// Expects an error to be pending and always throws. A TypeError is replaced by a plain TypeError
// with the argument's name in front of its message; any other type, such as OverflowError, passes
// through untouched.
void raise_arg_error(const char* name) {
  if (PyErr_ExceptionMatches(PyExc_TypeError)) {
    PyObject *type, *value, *tb;
    // Fetching also clears the pending error, which is necessary because PyObject_Str below may
    // run Python code and must not start with one set. Normalizing makes `value` an exception
    // instance, whose str is the message.
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    std::string msg = "argument '" + std::string(name) + "': ";
    if (value) {
      PyObject* s = PyObject_Str(value);
      if (s) {
        const char* u = PyUnicode_AsUTF8(s);
        if (u) msg += u;
        Py_DECREF(s);
      }
      // If the message could not be read, that new error is dropped and the prefix alone is
      // raised.
      PyErr_Clear();
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    PyErr_SetString(PyExc_TypeError, msg.c_str());
  }
  throw py::error_already_set();
}

namespace {

[[noreturn]] void type_error(const char* name, const std::string& reason) {
  PyErr_SetString(PyExc_TypeError, reason.c_str());
  raise_arg_error(name);
}

std::string type_name(const py::handle& h) { return Py_TYPE(h.ptr())->tp_name; }

// Compares type names, so numpy need not be imported or even installed. Its boolean type goes by
// either of these names.
bool is_numpy_bool(const py::handle& h) {
  PyTypeObject* t = Py_TYPE(h.ptr());
  return std::strcmp(t->tp_name, "numpy.bool_") == 0 || std::strcmp(t->tp_name, "numpy.bool") == 0;
}

// The text of a str; false with the error pending otherwise.
bool str_or_error(const py::handle& h, std::string& out) {
  if (!PyUnicode_Check(h.ptr())) {
    PyErr_SetString(PyExc_TypeError,
                    ("'" + type_name(h) + "' object cannot be converted to 'PyString'").c_str());
    return false;
  }
  Py_ssize_t n = 0;
  const char* u = PyUnicode_AsUTF8AndSize(h.ptr(), &n);
  if (!u) return false;
  // The buffer belongs to the str object, so the bytes are copied. Taking the length along keeps
  // NUL characters inside the text.
  out.assign(u, static_cast<size_t>(n));
  return true;
}

}  // namespace

double to_double(const py::handle& h, const char* name) {
  double v = PyFloat_AsDouble(h.ptr());
  // -1.0 is both the error mark and a valid result, so only a pending error tells them apart. The
  // integer conversions below check in the same way.
  if (v == -1.0 && PyErr_Occurred()) raise_arg_error(name);
  return v;
}

// Truthiness is not enough: 1, 0 and None are refused, and 1 raises "'int' object cannot be
// converted to 'PyBool'" behind the argument's name.
bool to_strict_bool(const py::handle& h, const char* name) {
  if (h.ptr() == Py_True) return true;
  if (h.ptr() == Py_False) return false;
  if (is_numpy_bool(h)) {
    int r = PyObject_IsTrue(h.ptr());
    if (r < 0) raise_arg_error(name);
    return r == 1;
  }
  type_error(name, "'" + type_name(h) + "' object cannot be converted to 'PyBool'");
}

py::dict to_dict(const py::handle& h, const char* name) {
  if (!PyDict_Check(h.ptr()))
    type_error(name, "'" + type_name(h) + "' object cannot be converted to 'PyDict'");
  return py::reinterpret_borrow<py::dict>(h);
}

std::optional<bool> as_strict_bool(const py::handle& h) {
  if (h.ptr() == Py_True) return true;
  if (h.ptr() == Py_False) return false;
  if (!is_numpy_bool(h)) return std::nullopt;
  int r = PyObject_IsTrue(h.ptr());
  if (r < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  return r == 1;
}

std::optional<int64_t> as_i64(const py::handle& h) {
  // Accepts integers and objects with __index__ but not floats, so 2.0 gives nullopt instead of
  // being cut to 2. An integer outside the int64_t range gives nullopt as well.
  PyObject* index = PyNumber_Index(h.ptr());
  if (index == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  const long long v = PyLong_AsLongLong(index);
  Py_DECREF(index);
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

std::optional<double> as_f64(const py::handle& h) {
  const double v = PyFloat_AsDouble(h.ptr());
  if (v == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

std::optional<std::string> as_utf8(const py::handle& h) {
  if (!PyUnicode_Check(h.ptr())) return std::nullopt;
  Py_ssize_t n = 0;
  const char* u = PyUnicode_AsUTF8AndSize(h.ptr(), &n);
  // A str can fail here when it holds a lone surrogate, which has no UTF-8 form.
  if (u == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(u, static_cast<size_t>(n));
}

std::string str_value(const py::handle& h) {
  std::string out;
  if (!str_or_error(h, out)) throw py::error_already_set();
  return out;
}

std::string to_str(const py::handle& h, const char* name) {
  std::string out;
  if (!str_or_error(h, out)) raise_arg_error(name);
  return out;
}

uint64_t to_u64(const py::handle& h, const char* name) {
  PyObject* idx = PyNumber_Index(h.ptr());
  if (!idx) raise_arg_error(name);
  unsigned long long v = PyLong_AsUnsignedLongLong(idx);
  Py_DECREF(idx);
  // The largest value, 2^64 - 1, equals the error mark, hence the second test. A negative integer
  // raises OverflowError, which raise_arg_error leaves without the argument's name.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) raise_arg_error(name);
  return v;
}

uint32_t to_u32(const py::handle& h, const char* name) {
  const uint64_t v = to_u64(h, name);
  // 4294967295 is the last value accepted; 4294967296 raises OverflowError without naming the
  // argument.
  if (v > UINT32_MAX) {
    PyErr_SetString(PyExc_OverflowError, "int too big to convert");
    throw py::error_already_set();
  }
  return static_cast<uint32_t>(v);
}

size_t to_usize(const py::handle& h, const char* name) {
  return static_cast<size_t>(to_u64(h, name));
}

int64_t to_i64(const py::handle& h, const char* name) {
  PyObject* idx = PyNumber_Index(h.ptr());
  if (!idx) raise_arg_error(name);
  long long v = PyLong_AsLongLong(idx);
  Py_DECREF(idx);
  if (v == -1 && PyErr_Occurred()) raise_arg_error(name);
  return v;
}

void raise_int_overflow() {
  PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
  throw py::error_already_set();
}

std::vector<py::handle> to_tuple_items(const py::handle& h, const char* name, size_t n) {
  if (!PyTuple_Check(h.ptr())) type_error(name, "'" + type_name(h) + "' object cannot be converted to 'PyTuple'");
  const auto got = static_cast<size_t>(PyTuple_GET_SIZE(h.ptr()));
  // A wrong length is a ValueError and does not name the argument, unlike a wrong type.
  if (got != n) throw py::value_error(tuple_length_message(n, got));
  // These are borrowed handles, valid only while the tuple is alive; the caller must not let go of
  // `h` before it is done with them.
  std::vector<py::handle> items(n);
  for (size_t i = 0; i < n; ++i) items[i] = PyTuple_GET_ITEM(h.ptr(), static_cast<Py_ssize_t>(i));
  return items;
}

void to_double_tuple(const py::handle& h, const char* name, double* out, size_t n) {
  const std::vector<py::handle> items = to_tuple_items(h, name, n);
  // Writes as it goes, so when an item fails the earlier slots of `out` have already been changed.
  // `out` must have room for n values.
  for (size_t i = 0; i < n; ++i) out[i] = to_double(items[i], name);
}

std::string tuple_length_message(size_t expected, size_t got) {
  return "expected tuple of length " + std::to_string(expected) + ", but got tuple of length " +
         std::to_string(got);
}

std::vector<py::object> sequence_values(const py::handle& h) {
  // Reserved up front at most, whatever a sequence claims as its length.
  constexpr Py_ssize_t kMaxReserve = 4096;
  auto refuse = [](const std::string& message) {
    PyErr_SetString(PyExc_TypeError, message.c_str());
    throw py::error_already_set();
  };
  // A str is a sequence too, and without this "ab" would be taken as the two items "a" and "b".
  if (PyUnicode_Check(h.ptr())) refuse("Can't extract `str` to `Vec`");
  if (!PySequence_Check(h.ptr())) refuse("'" + type_name(h) + "' object cannot be converted to 'Sequence'");
  // The length is read once. If the sequence shrinks while its items are fetched, the failing
  // lookup raises; items added meanwhile are not read.
  const Py_ssize_t n = PySequence_Size(h.ptr());
  if (n < 0) throw py::error_already_set();
  std::vector<py::object> items;
  items.reserve(static_cast<size_t>(std::min(n, kMaxReserve)));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // PySequence_GetItem returns a new reference, which is taken over here, so the items outlive
    // the sequence, unlike those of to_tuple_items.
    py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(h.ptr(), i));
    if (!item) throw py::error_already_set();
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<py::object> to_sequence_items(const py::handle& h, const char* name) {
  try {
    return sequence_values(h);
  } catch (py::error_already_set& e) {
    // The error goes back to the interpreter first, as raise_arg_error looks only at the pending
    // one.
    e.restore();
    raise_arg_error(name);
  }
}

std::optional<std::vector<size_t>> to_optional_usize_list(const py::handle& h, const char* name) {
  // None and an empty sequence stay distinct: the first gives no list, the second an empty one.
  if (h.is_none()) return std::nullopt;
  std::vector<size_t> out;
  for (const py::object& item : to_sequence_items(h, name)) out.push_back(to_usize(item, name));
  return out;
}

void def_rw_property(py::handle cls, const char* name, py::cpp_function getter,
                     py::cpp_function setter, const char* doc) {
  // A deleter that raises is passed so that `del obj.name` fails with this message and not with
  // the property type's own.
  py::cpp_function deleter([](py::handle) {
    PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
    throw py::error_already_set();
  });
  // The built-in type itself: an import per property was nearly half its cost.
  py::handle property(reinterpret_cast<PyObject*>(&PyProperty_Type));
  py::object prop = property(getter, setter, deleter, doc ? py::object(py::str(doc)) : py::object(py::none()));
  py::setattr(cls, name, prop);
}

void def_classmethod(py::handle cls, const char* name, py::cpp_function fn) {
  // The function is called with the class as its first argument. The wrapper holds its own
  // reference to `fn`, so the local may go.
  py::object method = py::reinterpret_steal<py::object>(PyClassMethod_New(fn.ptr()));
  if (!method) throw py::error_already_set();
  py::setattr(cls, name, method);
}

}  // namespace vostrel::py_bind
