// LTRect, LTLine and LTCurve: painted paths, made by iteration or from Python.
#include <string>
#include <utility>

#include "layout/class_members.h"
#include "layout/layout_classes.h"
#include "layout/layout_values.h"
#include "layout/lazy_dict.h"
#include "lib/arg_convert.h"
#include "lib/module_registry.h"
#include "lib/number_format.h"

namespace py = pybind11;

namespace vostrel::py_bind::layout {

namespace {

constexpr const char* kBBoxDoc = "Get bounding box as (x0, y0, x1, y1)";

// The constructor's arguments once converted, in parameter order.
struct PathArgs {
  // Line width, stroke and fill are held here and again in `attrs`. convert_args fills both; the
  // make functions below take only the points, the even-odd flag and `attrs`.
  double linewidth = 0;
  std::vector<PyPoint> pts;
  bool stroke = false;
  bool fill = false;
  bool evenodd = false;
  PyPathAttrs attrs;
};

// Converts in parameter order and stops at the first argument that fails, so with several bad
// arguments the error is about the leftmost one. No object exists yet at that point, so a failure
// leaves nothing half made.
PathArgs convert_args(const py::object& linewidth, const py::object& pts, const py::object& stroke,
                      const py::object& fill, const py::object& evenodd, const py::object& stroking_color,
                      const py::object& non_stroking_color, const py::object& dashing) {
  PathArgs a;
  a.linewidth = to_double(linewidth, "linewidth");
  try {
    a.pts = point_list(pts);
  } catch (py::error_already_set& e) {
    // Catching the exception took the error away from the interpreter, and raise_arg_error works
    // on the pending one, so it is put back first. A TypeError then gains the prefix "argument
    // 'pts': "; an error of another type goes on unchanged.
    e.restore();
    raise_arg_error("pts");
  }
  // An argument left out arrives as the absent() sentinel and keeps the false set in PathArgs; a
  // given one has to pass the strict check, which refuses numbers such as 1.
  if (!is_absent(stroke)) a.stroke = to_strict_bool(stroke, "stroke");
  if (!is_absent(fill)) a.fill = to_strict_bool(fill, "fill");
  if (!is_absent(evenodd)) a.evenodd = to_strict_bool(evenodd, "evenodd");
  a.attrs.linewidth = a.linewidth;
  a.attrs.stroke = a.stroke;
  a.attrs.fill = a.fill;
  a.attrs.stroking_color = parse_color(stroking_color);
  a.attrs.non_stroking_color = parse_color(non_stroking_color);
  a.attrs.dashing_style = parse_dashing(dashing);
  return a;
}

// The smallest box around the points, from the first one on: a coordinate
// moves only for a strictly smaller or larger value. No points: all zero.
Box4 box_around(const std::vector<PyPoint>& pts) {
  if (pts.empty()) return {0, 0, 0, 0};
  // For (3, 1) and (0, 5) the box starts as {3, 1, 3, 1}; the second point lowers x0 to 0 and
  // raises y1 to 5, giving {0, 1, 3, 5}. Comparisons with NaN are false, so a NaN in a later point
  // is passed over while one in the first point stays.
  Box4 b = {pts[0][0], pts[0][1], pts[0][0], pts[0][1]};
  for (size_t i = 1; i < pts.size(); ++i) {
    const double x = pts[i][0], y = pts[i][1];
    if (x < b[0]) b[0] = x;
    if (x > b[2]) b[2] = x;
    if (y < b[1]) b[1] = y;
    if (y > b[3]) b[3] = y;
  }
  return b;
}

// A rectangle keeps only the box around its points. The points themselves and the even-odd flag
// are dropped here.
PyLTRect make_rect(PathArgs a) { return PyLTRect{box_around(a.pts), std::move(a.attrs), {}}; }

PyLTLine make_line(PathArgs a) {
  // Fewer than two points are filled in: none gives a line from (0, 0) to (0, 0), and one gives a
  // line that starts and ends there. Points after the second are ignored.
  const PyPoint p0 = a.pts.empty() ? PyPoint{0, 0} : a.pts[0];
  const PyPoint p1 = a.pts.size() < 2 ? p0 : a.pts[1];
  // The box is ordered even when the line runs backwards, while p0 and p1 keep the direction
  // given: from (5, 2) to (1, 8) the box is {1, 2, 5, 8}.
  const Box4 b = {p0[0] > p1[0] ? p1[0] : p0[0], p0[1] > p1[1] ? p1[1] : p0[1],
                  p0[0] < p1[0] ? p1[0] : p0[0], p0[1] < p1[1] ? p1[1] : p0[1]};
  return PyLTLine{b, p0, p1, std::move(a.attrs), {}};
}

PyLTCurve make_curve(PathArgs a) {
  // Computed before the points are moved into the curve below, since a moved-from vector no longer
  // holds them.
  const Box4 b = box_around(a.pts);
  return PyLTCurve{b, std::move(a.pts), a.evenodd, std::move(a.attrs), {}};
}

template <class T>
void def_constructor(py::class_<T>& cls, T (*make)(PathArgs)) {
  // All arguments are taken as plain objects, so the checks and messages come from convert_args
  // and not from the binding library's casters. The lambda copies the function pointer `make`,
  // because it outlives this call.
  cls.def(py::init([make](py::object linewidth, py::object pts, py::object stroke, py::object fill,
                          py::object evenodd, py::object stroking_color, py::object non_stroking_color,
                          py::object dashing) {
            return make(convert_args(linewidth, pts, stroke, fill, evenodd, stroking_color, non_stroking_color,
                                     dashing));
          }),
          py::arg("linewidth"), py::arg("pts"), py::arg("stroke") = absent(), py::arg("fill") = absent(),
          py::arg("evenodd") = absent(), py::arg("stroking_color") = py::none(),
          py::arg("non_stroking_color") = py::none(), py::arg("dashing") = py::none(),
          "__init__(self, linewidth, pts, stroke=False, fill=False, evenodd=False, stroking_color=None, "
          "non_stroking_color=None, dashing=None)\n--\n\n");
}

py::object dashing_to_py(const std::optional<PyDashing>& d) {
  if (!d) return py::none();
  return py::make_tuple(float_list(d->first), py::float_(d->second));
}

// The members every path class has.
template <class T>
void def_path_members(py::class_<T>& cls) {
  def_box_members<T>(cls, kBBoxDoc);
  def_getter<T>(cls, "linewidth", [](const T& v) -> py::object { return py::float_(v.attrs.linewidth); },
                "Line width");
  def_getter<T>(cls, "stroke", [](const T& v) -> py::object { return py::bool_(v.attrs.stroke); },
                "Whether the path is stroked");
  def_getter<T>(cls, "fill", [](const T& v) -> py::object { return py::bool_(v.attrs.fill); },
                "Whether the path is filled");
  def_getter<T>(cls, "non_stroking_color", [](const T& v) { return color_to_py(v.attrs.non_stroking_color); },
                "Non-stroking (fill) color");
  def_getter<T>(cls, "stroking_color", [](const T& v) { return color_to_py(v.attrs.stroking_color); },
                "Stroking color");
  def_rw_property(
      cls, "dashing_style",
      py::cpp_function([](py::handle self) {
        T& v = initialized_value<T>(self);
        SharedUse use(v.use);
        return dashing_to_py(v.attrs.dashing_style);
      }),
      py::cpp_function([](py::handle self, py::handle value) {
        T& v = initialized_value<T>(self);
        // Converted before the exclusive hold is taken: a value that is refused leaves the old
        // style in place, and the hold covers only the move.
        std::optional<PyDashing> dashing = dashing_from_setter(value);
        ExclusiveUse use(v.use);
        v.attrs.dashing_style = std::move(dashing);
      }),
      "Dashing style: (pattern, phase)");
  def_getter<T>(cls, "mcid", [](const T& v) { return optional_int(v.attrs.mcid); }, "Marked Content ID");
  def_getter<T>(cls, "tag", [](const T& v) { return optional_str(v.attrs.tag); }, "Marked Content tag");
  def_rw_property(cls, "original_path",
                  py::cpp_function([](py::handle self) {
                    T& v = initialized_value<T>(self);
                    SharedUse use(v.use);
                    // A painted path takes precedence over the stored one, so `original_path` is
                    // looked at only when `painted` is empty.
                    if (v.attrs.painted) return original_path_to_py(v.attrs.painted);
                    return original_path_to_py(v.attrs.original_path.get());
                  }),
                  py::cpp_function([](py::handle self, py::handle value) {
                    T& v = initialized_value<T>(self);
                    // Reading the value runs Python code, which must not see a half-set path.
                    ExclusiveUse use(v.use);
                    // May throw. Both members are changed only after it has succeeded, so a
                    // refused value leaves the former path readable.
                    std::optional<PyPath> path = parse_original_path(value);
                    v.attrs.original_path = path ? std::make_shared<const PyPath>(std::move(*path)) : nullptr;
                    // Without this the getter would go on returning the painted path and the new
                    // value would never be seen.
                    v.attrs.painted.reset();
                  }));
  // A property made without a doc takes over its getter's __doc__, so the doc is set to None
  // explicitly. Read from the class, the attribute is the property object itself, not a path.
  if (py::object prop = cls.attr("original_path"); !prop.is_none()) prop.attr("__doc__") = py::none();
}

// The class with its constructor and shared members; `doc` follows the
// text signature that all three have.
template <class T>
py::class_<T> path_class(py::module_& m, const char* name, const char* doc, T (*make)(PathArgs)) {
  // Joined at run time because the text signature has to begin with the class's own name.
  const std::string full = std::string(name) +
                           "(linewidth, pts, stroke=False, fill=False, evenodd=False, stroking_color=None, "
                           "non_stroking_color=None, dashing=None)\n--\n\n" + doc;
  py::class_<T> cls(m, name, full.c_str(), py::is_final(), py::dynamic_attr());
  def_constructor(cls, make);
  def_path_members(cls);
  // Every entry of a path's dictionary has a member that serves it.
  enable_lazy_dict<T>(cls, {});
  return cls;
}

void register_rect(py::module_& m) {
  auto cls = path_class<PyLTRect>(m, "LTRect", "Layout rectangle - a rectangle in the PDF.", &make_rect);
  def_reader(cls, "__repr__", [](const PyLTRect& r) -> py::object {
    return py::str("LTRect(bbox=" + tuple_text(r.bbox.data(), 4) + ", linewidth=" + format_plain(r.attrs.linewidth) +
                   ")");
  });
  add_name(m, "LTRect", cls);
}

void register_line(py::module_& m) {
  auto cls = path_class<PyLTLine>(m, "LTLine", "Layout line - a straight line in the PDF.", &make_line);
  // Rebuilt from the two end points on each read, so it has two entries whatever number of points
  // the constructor was given, and changing the list does not move the line.
  def_getter<PyLTLine>(cls, "pts", [](const PyLTLine& l) -> py::object { return points_to_py({l.p0, l.p1}); },
                       "Points [p0, p1] as a list");
  def_getter<PyLTLine>(cls, "p0", [](const PyLTLine& l) -> py::object { return point_to_py(l.p0); }, "Start point");
  def_getter<PyLTLine>(cls, "p1", [](const PyLTLine& l) -> py::object { return point_to_py(l.p1); }, "End point");
  def_reader(cls, "__repr__", [](const PyLTLine& l) -> py::object {
    return py::str("LTLine(p0=" + tuple_text(l.p0.data(), 2) + ", p1=" + tuple_text(l.p1.data(), 2) + ")");
  });
  add_name(m, "LTLine", cls);
}

void register_curve(py::module_& m) {
  auto cls = path_class<PyLTCurve>(m, "LTCurve", "Python wrapper for LTCurve", &make_curve);
  def_getter<PyLTCurve>(cls, "evenodd", [](const PyLTCurve& c) -> py::object { return py::bool_(c.evenodd); },
                        "Even-odd fill rule");
  def_getter<PyLTCurve>(cls, "pts", [](const PyLTCurve& c) -> py::object { return points_to_py(c.pts); },
                        "Control points");
  def_reader(cls, "__repr__", [](const PyLTCurve& c) -> py::object {
    // Shows only how many points there are, so the text stays short for long curves: three points
    // read LTCurve(pts=3).
    return py::str("LTCurve(pts=" + std::to_string(c.pts.size()) + ")");
  });
  add_name(m, "LTCurve", cls);
}

}  // namespace

void register_path_classes(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  register_rect(m);
  register_line(m);
  register_curve(m);
}

}  // namespace vostrel::py_bind::layout
