/*
 * Exposes small core helpers for matrices, number formatting, text and AES padding to Python. Each
 * wrapper converts its arguments in parameter order, calls one core function and returns plain
 * Python values, so no core type shows on the Python side. Matrices and points travel as tuples of
 * numbers.
 */
#include "utils/utility_functions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "document/security/aes.h"
#include "layout/bidi/bidi.h"
#include "lib/arg_convert.h"
#include "lib/byte_buffer.h"
#include "lib/module_function.h"
#include "utils/matrix.h"
#include "utils/text_helpers.h"

namespace py = pybind11;

namespace vostrel::py_bind::utils {

namespace {

// Needs exactly six numbers, in the order a, b, c, d, e, f; name is what a conversion error calls
// the argument.
Matrix matrix_arg(const py::handle& h, const char* name) {
  const auto v = to_double_tuple<6>(h, name);
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

Point point_arg(const py::handle& h, const char* name) {
  const auto v = to_double_tuple<2>(h, name);
  return Point{v[0], v[1]};
}

// Writes the fields in the order matrix_arg reads them, so a result can be passed straight back in
// as an argument.
py::tuple matrix_to_py(const Matrix& m) { return py::make_tuple(m.a, m.b, m.c, m.d, m.e, m.f); }

// The core refuses numbers outside its range with a message; it reaches
// Python as ValueError.
std::string text_or_raise(Result<std::string> r) {
  // Must run before value() is taken, since a failed result holds no text.
  if (!r.ok()) throw py::value_error(r.error().text());
  return std::move(r).value();
}

py::bytes unpad_aes_py(py::object data) {
  // An empty optional means the object was not bytes-like, which is different from empty data: the
  // latter goes on to unpad_aes.
  std::optional<Bytes> bytes = copy_unsigned_bytes(data);
  if (!bytes) throw py::type_error("expected bytes-like object");
  return bytes_to_py(unpad_aes(*bytes));
}

}  // namespace

void register_utility_functions(py::module_& m) {
  def_function(
      m, "mult_matrix",
      [](py::object m1, py::object m0) {
        // The order of the operands matters, as matrix multiplication does not commute: m1 stays
        // the first operand and m0 the second.
        const Matrix a = matrix_arg(m1, "m1");
        const Matrix b = matrix_arg(m0, "m0");
        return matrix_to_py(mult_matrix(a, b));
      },
      "mult_matrix(m1, m0)", "", py::arg("m1"), py::arg("m0"));
  def_function(
      m, "translate_matrix",
      [](py::object mat, py::object v) {
        // The parameter is mat in C++, where m is the module, but Python callers and error
        // messages know it as m.
        const Matrix a = matrix_arg(mat, "m");
        const Point p = point_arg(v, "v");
        return matrix_to_py(translate_matrix(a, p));
      },
      "translate_matrix(m, v)", "", py::arg("m"), py::arg("v"));
  def_function(
      m, "apply_matrix_pt",
      [](py::object mat, py::object v) {
        const Matrix a = matrix_arg(mat, "m");
        const Point p = point_arg(v, "v");
        const Point out = apply_matrix_pt(a, p);
        return py::make_tuple(out.x, out.y);
      },
      "apply_matrix_pt(m, v)", "", py::arg("m"), py::arg("v"));
  def_function(
      m, "apply_matrix_rect",
      [](py::object mat, py::object rect) {
        const Matrix a = matrix_arg(mat, "m");
        const auto r = to_double_tuple<4>(rect, "rect");
        // The four numbers are passed on in the order given; nothing here sorts the corners.
        const Rect out = apply_matrix_rect(a, Rect{r[0], r[1], r[2], r[3]});
        return py::make_tuple(out.x0, out.y0, out.x1, out.y1);
      },
      "apply_matrix_rect(m, rect)", "", py::arg("m"), py::arg("rect"));
  // A value can fail twice: in to_u32 if it does not fit an unsigned 32-bit integer, or in the
  // core if it is outside the formatter's own range.
  def_function(
      m, "format_int_alpha",
      [](py::object value) { return text_or_raise(format_int_alpha(to_u32(value, "value"))); },
      "format_int_alpha(value)", "", py::arg("value"));
  def_function(
      m, "format_int_roman",
      [](py::object value) { return text_or_raise(format_int_roman(to_u32(value, "value"))); },
      "format_int_roman(value)", "", py::arg("value"));
  def_function(
      m, "shorten_str",
      [](py::object s, py::object size) {
        const std::string text = to_str(s, "s");
        // Converted after the text, so a bad s is reported before a bad size.
        const size_t n = to_usize(size, "size");
        return shorten_str(text, n);
      },
      "shorten_str(s, size)", "", py::arg("s"), py::arg("size"));
  def_function(
      m, "reorder_text_for_output",
      [](py::object text) { return bidi::reorder_text_for_output(to_str(text, "text")); },
      "reorder_text_for_output(text)", "", py::arg("text"));
  def_function(m, "unpad_aes", &unpad_aes_py, "unpad_aes(data)", "", py::arg("data"));
}

}  // namespace vostrel::py_bind::utils
