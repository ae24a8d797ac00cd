/*
 * Turns Python values into core PDF values by recursive descent. convert tests what the value is
 * and hands a dict or sequence to dict_items or sequence_items, which call convert again one level
 * deeper. The tests overlap, so their order decides the result. Python errors leave as C++
 * exceptions, and the recursion guard and owning handles clean up as the stack unwinds.
 */
#include "convert/py_to_pdf.h"

#include <algorithm>
#include <string>
#include <utility>

#include "convert/py_text.h"
#include "document/py_pdf_stream.h"
#include "document/py_ps_name.h"
#include "lib/arg_convert.h"
#include "lib/instance_value.h"

namespace py = pybind11;

namespace vostrel::py_bind::convert {

namespace {

// Items reserved up front at most, whatever a sequence claims as its length.
constexpr Py_ssize_t kMaxReserve = 4096;

std::string type_name(const py::handle& h) { return Py_TYPE(h.ptr())->tp_name; }

[[noreturn]] void unsupported() { throw py::type_error("unsupported PDF object type"); }

// One level of Python recursion, counted by the interpreter.
class RecursionGuard {
 public:
  explicit RecursionGuard(size_t depth) {
    // The outermost value has depth 0, so a value at depth 2000 still converts and one at 2001
    // raises.
    if (depth > kMaxPyNestingDepth) {
      PyErr_SetString(PyExc_RecursionError,
                      "maximum nesting depth exceeded while converting a PDF object");
      throw py::error_already_set();
    }
    // When either check throws, the constructor has not finished and the destructor does not run,
    // so Py_LeaveRecursiveCall only ever matches an entry that succeeded.
    if (Py_EnterRecursiveCall(" while converting a PDF object") != 0) throw py::error_already_set();
  }
  ~RecursionGuard() { Py_LeaveRecursiveCall(); }
  RecursionGuard(const RecursionGuard&) = delete;
  RecursionGuard& operator=(const RecursionGuard&) = delete;
};

// A stream in exclusive use gives null rather than an error, so convert goes on to its later tests
// with that object.
const PyPDFStream* readable_stream(const py::handle& h) {
  const PyPDFStream* s = constructed_value<PyPDFStream>(h);
  return s != nullptr && s->use.can_read() ? s : nullptr;
}

PDFObject convert(const py::handle& obj, size_t depth);

PDFDict dict_items(const py::handle& dict, size_t depth) {
  // A snapshot of the items: converting a value may run code that changes the dict.
  py::list items = py::reinterpret_steal<py::list>(PyDict_Items(dict.ptr()));
  if (!items) throw py::error_already_set();
  PDFDict out;
  for (const py::handle item : items) {
    // Both are borrowed from the tuple. The snapshot list keeps them alive even if converting an
    // earlier value removed them from the dict.
    py::handle key = PyTuple_GET_ITEM(item.ptr(), 0);
    py::handle value = PyTuple_GET_ITEM(item.ptr(), 1);
    std::string k = str_value(key);
    out.insert_or_assign(std::move(k), convert(value, depth + 1));
  }
  return out;
}

PDFArray sequence_items(const py::handle& seq, size_t depth) {
  // The length is read once. If the sequence shrinks during the loop, PySequence_GetItem raises;
  // items added meanwhile are not visited.
  Py_ssize_t n = PySequence_Size(seq.ptr());
  if (n < 0) throw py::error_already_set();
  PDFArray out;
  // A claimed length of 1000000 reserves 4096 slots, and the array grows further only as items
  // really arrive.
  out.reserve(static_cast<size_t>(std::min(n, kMaxReserve)));
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(seq.ptr(), i));
    if (!item) throw py::error_already_set();
    out.push_back(convert(item, depth + 1));
  }
  return out;
}

PDFObject convert(const py::handle& obj, size_t depth) {
  RecursionGuard guard(depth);
  PyObject* o = obj.ptr();
  if (o == Py_None) return PDFObject::null();
  if (const PyPDFStream* s = readable_stream(obj)) return PDFObject::make_stream(s->stream);
  // Must precede the integer test: Python's bool is a subclass of int, so True would otherwise
  // become Int 1.
  if (auto b = as_strict_bool(obj)) return PDFObject::make_bool(*b);
  if (auto i = as_i64(o)) return PDFObject::make_int(*i);
  if (auto d = as_f64(o)) return PDFObject::make_real(*d);
  // Bytes are a sequence too; left to the last test, b"ab" would become an array of 97 and 98.
  if (PyBytes_Check(o))
    return PDFObject::make_string(std::string_view(PyBytes_AS_STRING(o), PyBytes_GET_SIZE(o)));
  // Runs before the container tests, so a dict or list subclass with a str or bytes `name`
  // attribute becomes a Name.
  if (auto name = psliteral_name(obj)) return PDFObject::make_name(std::move(*name));
  if (PyUnicode_Check(o)) {
    if (auto text = as_utf8(o)) return PDFObject::make_name(std::move(*text));
    // Stops here because a str is also a sequence: the item of a one-character str is that same
    // str, and the sequence test would recurse until the guard raised.
    unsupported();
  }
  if (PyDict_Check(o)) return PDFObject::make_dict(dict_items(obj, depth));
  if (PySequence_Check(o)) return PDFObject::make_array(sequence_items(obj, depth));
  unsupported();
}

}  // namespace

PDFObject py_to_pdf_object(const py::handle& obj) { return convert(obj, 0); }

PDFDict py_dict_to_pdf_dict(const py::handle& dict) { return dict_items(dict, 0); }

PDFObject py_to_pdf_object_resolving_refs(const py::handle& obj) {
  PyObject* resolve = PyObject_GetAttrString(obj.ptr(), "resolve");
  if (resolve == nullptr) {
    // Only a missing attribute means there is nothing to resolve; an error raised while looking it
    // up reaches the caller.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
    PyErr_Clear();
    return py_to_pdf_object(obj);
  }
  py::object method = py::reinterpret_steal<py::object>(resolve);
  PyObject* resolved = PyObject_CallNoArgs(method.ptr());
  if (resolved == nullptr) {
    PyErr_Clear();
    return py_to_pdf_object(obj);
  }
  return py_to_pdf_object(py::reinterpret_steal<py::object>(resolved));
}

std::optional<std::string> psliteral_name(const py::handle& obj) {
  if (const auto* lit = constructed_value<PyPSLiteral>(obj)) return utf8_lossy_text(lit->name);
  if (const auto* kwd = constructed_value<PyPSKeyword>(obj)) return utf8_lossy_text(kwd->name);
  PyObject* name = PyObject_GetAttrString(obj.ptr(), "name");
  if (name == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  // Owns the new reference, so that name stays valid as a plain pointer until the return.
  py::object value = py::reinterpret_steal<py::object>(name);
  if (PyBytes_Check(name))
    return utf8_lossy_text(std::string_view(PyBytes_AS_STRING(name), PyBytes_GET_SIZE(name)));
  if (PyUnicode_Check(name)) return as_utf8(name);
  return std::nullopt;
}

std::map<std::string, std::string> py_any_to_string_map(const py::handle& obj) {
  if (!PyDict_Check(obj.ptr()))
    throw py::type_error("'" + type_name(obj) + "' object cannot be converted to 'PyDict'");
  py::list items = py::reinterpret_steal<py::list>(PyDict_Items(obj.ptr()));
  if (!items) throw py::error_already_set();
  std::map<std::string, std::string> out;
  // The map orders entries by key bytes, so the dict's own order is lost.
  for (const py::handle item : items)
    out.insert_or_assign(str_value(PyTuple_GET_ITEM(item.ptr(), 0)),
                         str_value(PyTuple_GET_ITEM(item.ptr(), 1)));
  return out;
}

}  // namespace vostrel::py_bind::convert
