// safe_int, safe_float, safe_matrix, safe_rgb, safe_cmyk, safe_rect and
// safe_rect_list: the core's lenient coercions from Python. A value that
// cannot be coerced gives None; nothing raises but argument binding.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <vector>

#include "casting/obj_to_pdf.h"
#include "lib/groups.h"
#include "lib/module_function.h"
#include "utils/safe_coercions.h"

namespace py = pybind11;

namespace vostrel::py_bind::casting {

namespace {

// The arguments as PDF objects, converted first to last; nothing as soon as
// one fails (the rest are not looked at).
template <size_t N>
std::optional<std::array<PDFObject, N>> objects_of(std::initializer_list<py::handle> args) {
  // N must equal the number of arguments: the array is filled by a running index with no bounds
  // check, so a longer list would write past its end and a shorter one would leave default
  // objects.
  std::array<PDFObject, N> out;
  size_t i = 0;
  for (const py::handle& arg : args) {
    // obj_to_pdf clears any Python error it met, so the callers can return None with no exception
    // pending.
    std::optional<PDFObject> obj = obj_to_pdf(arg);
    if (!obj) return std::nullopt;
    out[i++] = std::move(*obj);
  }
  return out;
}

// N is given explicitly at the calls because a plain std::array, as safe_matrix_py passes,
// converts to the optional parameter only when N need not be deduced.
template <size_t N>
py::object float_tuple(const std::optional<std::array<double, N>>& values) {
  if (!values) return py::none();
  py::tuple out(N);
  for (size_t i = 0; i < N; ++i) out[i] = py::float_((*values)[i]);
  return out;
}

// Fixes the order of the Python tuple as x0, y0, x1, y1 and passes an empty result on, so that
// float_tuple turns it into None.
std::optional<std::array<double, 4>> rect_values(const std::optional<Rect>& r) {
  if (!r) return std::nullopt;
  return std::array<double, 4>{r->x0, r->y0, r->x1, r->y1};
}

// None has two sources: the value has no PDF object form, or the core's safe_int refuses the
// object.
py::object safe_int_py(py::object obj) {
  auto o = objects_of<1>({obj});
  if (!o) return py::none();
  std::optional<int64_t> v = safe_int((*o)[0]);
  // Tests whether a value is present, not whether it is nonzero, so a result of 0 is returned as
  // 0. The py::object cast gives both branches a common type.
  return v ? py::object(py::int_(*v)) : py::none();
}

py::object safe_float_py(py::object obj) {
  auto o = objects_of<1>({obj});
  if (!o) return py::none();
  std::optional<double> v = safe_float((*o)[0]);
  return v ? py::object(py::float_(*v)) : py::none();
}

// All six values must convert before the core sees any of them, so one unconvertible argument
// makes the whole result None, not a matrix with a gap.
py::object safe_matrix_py(py::object a, py::object b, py::object c, py::object d, py::object e,
                          py::object f) {
  auto o = objects_of<6>({a, b, c, d, e, f});
  if (!o) return py::none();
  std::optional<Matrix> m = safe_matrix((*o)[0], (*o)[1], (*o)[2], (*o)[3], (*o)[4], (*o)[5]);
  if (!m) return py::none();
  return float_tuple<6>(std::array<double, 6>{m->a, m->b, m->c, m->d, m->e, m->f});
}

// A plain object() as `b` already fails in objects_of, whereas a str passes as a PDF string and is
// left for safe_rgb to judge.
py::object safe_rgb_py(py::object r, py::object g, py::object b) {
  auto o = objects_of<3>({r, g, b});
  if (!o) return py::none();
  return float_tuple<3>(safe_rgb((*o)[0], (*o)[1], (*o)[2]));
}

py::object safe_cmyk_py(py::object c, py::object m, py::object y, py::object k) {
  auto o = objects_of<4>({c, m, y, k});
  if (!o) return py::none();
  return float_tuple<4>(safe_cmyk((*o)[0], (*o)[1], (*o)[2], (*o)[3]));
}

py::object safe_rect_py(py::object a, py::object b, py::object c, py::object d) {
  auto o = objects_of<4>({a, b, c, d});
  if (!o) return py::none();
  return float_tuple<4>(rect_values(safe_rect((*o)[0], (*o)[1], (*o)[2], (*o)[3])));
}

// Takes the rectangle as one value: a list such as [0, 0, 10, 20] arrives as a single PDF array.
// Values of other kinds that convert, such as a number, also reach safe_rect_list, which decides
// on them.
py::object safe_rect_list_py(py::object obj) {
  auto o = objects_of<1>({obj});
  if (!o) return py::none();
  return float_tuple<4>(rect_values(safe_rect_list((*o)[0])));
}

}  // namespace

// The py::arg names allow keyword calls and bind by position, so they must follow the order of the
// C++ parameters. The signature text is a separate string and has to be changed along with them.
void register_group(py::module_& m) {
  def_function(m, "safe_int", &safe_int_py, "safe_int(obj)", "", py::arg("obj"));
  def_function(m, "safe_float", &safe_float_py, "safe_float(obj)", "", py::arg("obj"));
  def_function(m, "safe_matrix", &safe_matrix_py, "safe_matrix(a, b, c, d, e, f)", "", py::arg("a"),
               py::arg("b"), py::arg("c"), py::arg("d"), py::arg("e"), py::arg("f"));
  def_function(m, "safe_rgb", &safe_rgb_py, "safe_rgb(r, g, b)", "", py::arg("r"), py::arg("g"),
               py::arg("b"));
  def_function(m, "safe_cmyk", &safe_cmyk_py, "safe_cmyk(c, m, y, k)", "", py::arg("c"), py::arg("m"),
               py::arg("y"), py::arg("k"));
  def_function(m, "safe_rect", &safe_rect_py, "safe_rect(a, b, c, d)", "", py::arg("a"), py::arg("b"),
               py::arg("c"), py::arg("d"));
  def_function(m, "safe_rect_list", &safe_rect_list_py, "safe_rect_list(obj)", "", py::arg("obj"));
}

}  // namespace vostrel::py_bind::casting
