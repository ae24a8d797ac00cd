/*
 * Converts colours, dashing styles, points, painted paths and tags between Python objects and C++
 * layout values. The strict readers build on each other, from single numbers up to points and path
 * segments, and raise at the first bad element. The lenient ones run the same readers through a
 * wrapper that turns a Python error into an absent value. Paths also go back to Python, from
 * either their segment form or their packed form.
 */
#include "layout/layout_values.h"

#include <string>

#include "convert/py_to_pdf.h"
#include "lib/arg_convert.h"
#include "layout/py_values.h"

namespace py = pybind11;

namespace vostrel::py_bind::layout {

namespace {

[[noreturn]] void type_error(const std::string& message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
  // The error must already be set here: error_already_set takes over the current Python error when
  // it is constructed.
  throw py::error_already_set();
}

std::string type_name(const py::handle& h) { return Py_TYPE(h.ptr())->tp_name; }

// Runs `read`; any exception it raises is dropped and gives none.
template <class Read>
auto lenient(Read&& read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (py::error_already_set&) {
    PyErr_Clear();
    return std::nullopt;
  }
}

// Code points of a UTF-8 text.
size_t code_point_count(const std::string& s) {
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so a character counts once, at its
  // lead byte: "é" is C3 A9, where C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, giving 1.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

constexpr const char* kNoCommand = "original_path segment must contain at least a command";
constexpr const char* kEmptyCommand = "original_path command cannot be empty";
constexpr const char* kLongCommand = "original_path command must be a single character";

PyPathSegment parse_segment(const py::handle& segment) {
  std::vector<py::object> parts = sequence_values(segment);
  if (parts.empty()) type_error(kNoCommand);
  PyPathSegment out;
  out.command = str_value(parts[0]);
  if (out.command.empty()) type_error(kEmptyCommand);
  if (code_point_count(out.command) > 1) type_error(kLongCommand);
  // With one element after the command the list reading goes first: ("m", [(1, 2)]) gives its
  // point that way, while in ("l", (1, 2)) the items 1 and 2 are no tuples, so it fails and (1, 2)
  // is read as the point itself. An empty sequence succeeds as a list and gives no points.
  if (parts.size() == 2) {
    // A list of points, or else one point (whose failure is the one raised).
    if (auto points = lenient([&] { return point_list(parts[1]); })) {
      out.points = std::move(*points);
    } else {
      out.points.push_back(point_value(parts[1]));
    }
  } else {
    for (size_t i = 1; i < parts.size(); ++i) out.points.push_back(point_value(parts[i]));
  }
  return out;
}

}  // namespace

double number_value(const py::handle& h) {
  const double v = PyFloat_AsDouble(h.ptr());
  // -1.0 is both a legal result and the error mark of PyFloat_AsDouble, so only a pending Python
  // error tells them apart.
  if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

std::vector<double> number_list(const py::handle& h) {
  std::vector<double> out;
  for (const py::object& item : sequence_values(h)) out.push_back(number_value(item));
  return out;
}

PyPoint point_value(const py::handle& h) {
  if (!PyTuple_Check(h.ptr())) type_error("'" + type_name(h) + "' object cannot be converted to 'PyTuple'");
  const Py_ssize_t n = PyTuple_GET_SIZE(h.ptr());
  if (n != 2) type_error(tuple_length_message(2, static_cast<size_t>(n)));
  return {number_value(PyTuple_GET_ITEM(h.ptr(), 0)), number_value(PyTuple_GET_ITEM(h.ptr(), 1))};
}

std::vector<PyPoint> point_list(const py::handle& h) {
  std::vector<PyPoint> out;
  for (const py::object& item : sequence_values(h)) out.push_back(point_value(item));
  return out;
}

PyColor parse_color(const py::handle& value) {
  if (value.is_none() || is_absent(value)) return std::nullopt;
  // An empty sequence gives a colour with no components, which is not the same as no colour; 0.5
  // fails as a sequence and becomes {0.5}.
  if (auto list = lenient([&] { return number_list(value); })) return std::move(*list);
  if (auto one = lenient([&] { return number_value(value); })) return std::vector<double>{*one};
  return std::nullopt;
}

std::optional<PyDashing> parse_dashing(const py::handle& value) {
  if (value.is_none() || is_absent(value)) return std::nullopt;
  if (!PyTuple_Check(value.ptr()) || PyTuple_GET_SIZE(value.ptr()) != 2) return std::nullopt;
  return lenient([&] {
    std::vector<double> pattern = number_list(PyTuple_GET_ITEM(value.ptr(), 0));
    return PyDashing{std::move(pattern), number_value(PyTuple_GET_ITEM(value.ptr(), 1))};
  });
}

std::optional<PyDashing> dashing_from_setter(const py::handle& value) {
  if (value.is_none()) return std::nullopt;
  try {
    if (!PyTuple_Check(value.ptr()))
      type_error("'" + type_name(value) + "' object cannot be converted to 'PyTuple'");
    const Py_ssize_t n = PyTuple_GET_SIZE(value.ptr());
    if (n != 2) type_error(tuple_length_message(2, static_cast<size_t>(n)));
    std::vector<double> pattern = number_list(PyTuple_GET_ITEM(value.ptr(), 0));
    return PyDashing{std::move(pattern), number_value(PyTuple_GET_ITEM(value.ptr(), 1))};
  } catch (py::error_already_set& e) {
    // The caught exception holds the error, so it is made current again before raise_arg_error
    // adds the argument's name.
    e.restore();
    raise_arg_error("dashing_style");
  }
}

std::optional<PyPath> parse_original_path(const py::handle& value) {
  // None and an empty sequence stay apart: no path against a path without segments, which
  // original_path_to_py turns back into None and [].
  if (value.is_none()) return std::nullopt;
  PyPath out;
  for (const py::object& segment : sequence_values(value)) out.push_back(parse_segment(segment));
  return out;
}

py::object original_path_to_py(const PyPath* path) {
  if (!path) return py::none();
  // The list and its tuples start with unset slots, so every index must be assigned before the
  // result reaches Python.
  py::list out(path->size());
  for (size_t i = 0; i < path->size(); ++i) {
    const PyPathSegment& segment = (*path)[i];
    py::tuple t(segment.points.size() + 1);
    t[0] = py::str(segment.command);
    for (size_t k = 0; k < segment.points.size(); ++k) t[k + 1] = point_to_py(segment.points[k]);
    out[i] = std::move(t);
  }
  return out;
}

py::object original_path_to_py(const PackedPath& path) {
  if (!path) return py::none();
  py::list out(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const PackedPath::Op op = path[i];
    py::tuple t(op.points.size() + 1);
    const char command = op.command;
    // One Latin-1 byte is one code point, so byte E9 becomes "é"; read as UTF-8, that lone byte
    // would be an error.
    py::object text = py::reinterpret_steal<py::object>(PyUnicode_DecodeLatin1(&command, 1, nullptr));
    if (!text) throw py::error_already_set();
    t[0] = std::move(text);
    for (size_t k = 0; k < op.points.size(); ++k) t[k + 1] = point_to_py(op.points[k]);
    out[i] = std::move(t);
  }
  return out;
}

PSLiteral tag_from_py(const py::handle& obj) {
  if (std::optional<std::string> name = convert::psliteral_name(obj)) return PSLiteral(std::move(*name));
  return PSLiteral(str_value(obj));
}

}  // namespace vostrel::py_bind::layout
