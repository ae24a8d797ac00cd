/*
 * Reads a caller's dict of page objects into the characters and edges the table finder works on.
 * The entry point walks a fixed table of keys and passes each dict it finds to the reader for that
 * kind, which appends to one of two vectors shared by the whole page. Lines give one edge,
 * rectangles four, and curves go through a point list first. A wrong outer shape raises, while a
 * single object that lacks a needed field is left out.
 */
#include "table/page_objects.h"

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include "convert/py_text.h"
#include "layout/table/edges.h"
#include "lib/arg_convert.h"
#include "params/body_values.h"
#include "utils/matrix.h"

namespace py = pybind11;

namespace vostrel::py_bind::table {

namespace {

using params::dict_item;
using params::dict_number;

// Below this a line counts as having no extent in y.
constexpr double kAxisEpsilon = DBL_EPSILON;

// str as UTF-8 (lone surrogates replaced), bytes decoded leniently.
std::optional<std::string> char_text(const py::handle& d) {
  std::optional<py::object> v = dict_item(d, "text");
  if (!v) return std::nullopt;
  if (PyBytes_Check(v->ptr())) {
    return convert::utf8_lossy_text(std::string_view(PyBytes_AS_STRING(v->ptr()),
                                                     static_cast<size_t>(PyBytes_GET_SIZE(v->ptr()))));
  }
  if (!PyUnicode_Check(v->ptr())) return std::nullopt;
  // The result is a new reference, hence the steal. A failed encoding is cleared below, since
  // returning with a Python error still pending would upset later calls.
  py::object encoded = py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(v->ptr(), "utf-8", "replace"));
  if (!encoded) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string(PyBytes_AS_STRING(encoded.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(encoded.ptr())));
}

struct Box {
  double x0, x1, top, bottom;
};

// All four coordinates are needed; one missing value discards the whole object.
std::optional<Box> box_fields(const py::handle& d) {
  const auto x0 = dict_number(d, "x0");
  const auto x1 = dict_number(d, "x1");
  const auto top = dict_number(d, "top");
  const auto bottom = dict_number(d, "bottom");
  if (!x0 || !x1 || !top || !bottom) return std::nullopt;
  return Box{*x0, *x1, *top, *bottom};
}

void read_char(const py::handle& d, double initial_doctop, PageArena& arena, std::vector<CharObj>& out) {
  std::optional<std::string> text = char_text(d);
  std::optional<Box> b = box_fields(d);
  if (!text || !b) return;
  CharObj c;
  // The character keeps what the arena returns for the text, not the local string, which ends with
  // this call.
  c.text = arena.intern(*text);
  c.x0 = b->x0;
  c.x1 = b->x1;
  c.top = b->top;
  c.bottom = b->bottom;
  // Given values win over derived ones. With initial_doctop 800 and top 50, a character without
  // its own "doctop" gets 850.
  c.doctop = dict_number(d, "doctop").value_or(initial_doctop + b->top);
  // Absolute, so a box given upside down or mirrored still has a positive extent.
  c.width = dict_number(d, "width").value_or(std::fabs(b->x1 - b->x0));
  c.height = dict_number(d, "height").value_or(std::fabs(b->bottom - b->top));
  c.size = dict_number(d, "size").value_or(0.0);
  std::optional<py::object> upright = dict_item(d, "upright");
  // Anything but a real bool counts as upright, as does a missing key.
  c.upright = upright ? as_strict_bool(*upright).value_or(true) : true;
  out.push_back(c);
}

void read_line(const py::handle& d, std::vector<EdgeObj>& out) {
  std::optional<Box> b = box_fields(d);
  if (!b) return;
  EdgeObj e;
  e.x0 = b->x0;
  e.x1 = b->x1;
  e.top = b->top;
  e.bottom = b->bottom;
  e.width = dict_number(d, "width").value_or(std::fabs(b->x1 - b->x0));
  e.height = dict_number(d, "height").value_or(std::fabs(b->bottom - b->top));
  // Top 100 and bottom 100 give Horizontal; 100 and 100.5 give Vertical. A slanted line has extent
  // in y, so it is Vertical too.
  e.orientation =
      std::fabs(b->top - b->bottom) < kAxisEpsilon ? Orientation::Horizontal : Orientation::Vertical;
  e.object_type = "line";
  out.push_back(e);
}

// Sides of a rectangle with absolute extents (the finder's own rectangle
// sides keep the signs of a box given upside down).
EdgeObj rect_side(double x0, double x1, double top, double bottom, Orientation o) {
  EdgeObj e;
  e.x0 = x0;
  e.x1 = x1;
  e.top = top;
  e.bottom = bottom;
  e.width = std::fabs(x1 - x0);
  e.height = std::fabs(bottom - top);
  e.orientation = o;
  e.object_type = "rect_edge";
  return e;
}

// Each side is a box flattened in one direction. For x0 10, x1 50, top 20, bottom 80, the two
// horizontal sides have width 40 and height 0, the two vertical ones width 0 and height 60.
void read_rect(const py::handle& d, std::vector<EdgeObj>& out) {
  std::optional<Box> b = box_fields(d);
  if (!b) return;
  out.push_back(rect_side(b->x0, b->x1, b->top, b->top, Orientation::Horizontal));
  out.push_back(rect_side(b->x0, b->x1, b->bottom, b->bottom, Orientation::Horizontal));
  out.push_back(rect_side(b->x0, b->x0, b->top, b->bottom, Orientation::Vertical));
  out.push_back(rect_side(b->x1, b->x1, b->top, b->bottom, Orientation::Vertical));
}

// A 2-tuple of numbers.
std::optional<Point> as_point(const py::handle& h) {
  // A list of two numbers is not taken as a point; only a tuple is.
  if (!PyTuple_Check(h.ptr()) || PyTuple_GET_SIZE(h.ptr()) != 2) return std::nullopt;
  const auto x = as_f64(PyTuple_GET_ITEM(h.ptr(), 0));
  const auto y = as_f64(PyTuple_GET_ITEM(h.ptr(), 1));
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

// The items of a sequence, or none when its length or an item cannot be
// read; curve data is read without ever raising.
std::vector<py::object> lenient_items(const py::handle& seq) {
  std::vector<py::object> items;
  if (!PySequence_Check(seq.ptr())) return items;
  const Py_ssize_t n = PySequence_Size(seq.ptr());
  if (n < 0) {
    PyErr_Clear();
    return items;
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(seq.ptr(), i));
    if (!item) {
      PyErr_Clear();
      // Only the unreadable item is lost; the ones before and after it are kept.
      continue;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Points of "pts" or "path": 2-tuples, or path segments whose first element
// may be the operator.
std::vector<Point> curve_points(const py::handle& value) {
  // The point test comes first, so a plain 2-tuple of numbers is never opened as a segment. A
  // segment ("c", (1, 2), (3, 4), (5, 6)) adds its three points in order, control points included,
  // and its operator is passed over.
  std::vector<Point> pts;
  for (const py::object& item : lenient_items(value)) {
    if (std::optional<Point> p = as_point(item)) {
      pts.push_back(*p);
      continue;
    }
    if (!PySequence_Check(item.ptr())) continue;
    const std::vector<py::object> segment = lenient_items(item);
    for (size_t k = 0; k < segment.size(); ++k) {
      if (k == 0 && (PyUnicode_Check(segment[k].ptr()) || PyBytes_Check(segment[k].ptr()))) continue;
      if (std::optional<Point> p = as_point(segment[k])) pts.push_back(*p);
    }
  }
  return pts;
}

std::vector<Point> curve_points_of(const py::handle& d, const char* key) {
  PyObject* v = PyDict_GetItemString(d.ptr(), key);  // borrowed; lookup errors ignored
  if (v == nullptr) {
    PyErr_Clear();
    return {};
  }
  // Reading the items can run Python code that changes the dict, so the value is kept alive by a
  // reference of its own.
  py::object held = py::reinterpret_borrow<py::object>(v);
  return curve_points(held);
}

void read_curve(const py::handle& d, std::vector<EdgeObj>& out) {
  std::vector<Point> pts = curve_points_of(d, "pts");
  // "path" replaces "pts" rather than adding to it: a single point found under "pts" is dropped
  // even when "path" yields nothing.
  if (pts.size() < 2) pts = curve_points_of(d, "path");
  for (const EdgeObj& e : edges::curve_to_edges(pts, "curve_edge")) out.push_back(e);
}

enum class ObjectKind { Char, Line, Rect, Curve };

struct KeyKind {
  const char* key;
  ObjectKind kind;
};

// The keys read, in the order their objects are appended.
constexpr KeyKind kObjectKeys[] = {
    {"char", ObjectKind::Char}, {"line", ObjectKind::Line}, {"rect", ObjectKind::Rect}, {"curve", ObjectKind::Curve}};

}  // namespace

PageObjects read_page_objects(const py::handle& objects, double initial_doctop, PageArena& arena) {
  if (!PyDict_Check(objects.ptr())) throw py::value_error("page objects must be a dict");
  PageObjects page;
  // The table's order, not the dict's, sets the order of the edges.
  for (const auto& [key, kind] : kObjectKeys) {
    std::optional<py::object> value = dict_item(objects, key);
    if (!value) continue;
    // A str passes this test, but its items are not dicts and are skipped below. A dict or a
    // generator is refused.
    if (!PySequence_Check(value->ptr())) throw py::value_error(std::string(key) + " objects must be a list/tuple");
    // kind is copied by name because C++17 lambdas cannot capture a structured binding directly.
    params::for_each_item(*value, [&, kind = kind](const py::object& item) {
      // The curve reader looks keys up with the dict API directly, so it depends on this check.
      if (!PyDict_Check(item.ptr())) return;
      switch (kind) {
        case ObjectKind::Char: read_char(item, initial_doctop, arena, page.chars); break;
        case ObjectKind::Line: read_line(item, page.edges); break;
        case ObjectKind::Rect: read_rect(item, page.edges); break;
        case ObjectKind::Curve: read_curve(item, page.edges); break;
      }
    });
  }
  return page;
}

}  // namespace vostrel::py_bind::table
