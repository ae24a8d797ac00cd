// Layout values given from Python: colours and dashing styles (read
// leniently: what cannot be read is dropped), painted paths (malformed ones
// are refused with TypeError), points and marked-content tags.
// All need the interpreter lock and keep no state.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <vector>

#include "layout/py_lt_item.h"
#include "parser/ps_literal.h"

namespace vostrel::py_bind::layout {

// Conversions inside a body: each raises a TypeError without argument prefix
// (error_already_set); exceptions of other types raised by the object's own
// conversion methods pass unchanged. Sequences are read by the kit's
// sequence_values.
// Anything float() takes.
double number_value(const pybind11::handle& h);
// A sequence (not a str) of numbers.
std::vector<double> number_list(const pybind11::handle& h);
// A tuple of exactly two numbers; a list of two numbers is not a point.
PyPoint point_value(const pybind11::handle& h);
// A sequence (not a str) of points.
std::vector<PyPoint> point_list(const pybind11::handle& h);

// None or absent: no colour. A sequence of numbers, or one number (as one
// component). Anything else: no colour. Never raises.
PyColor parse_color(const pybind11::handle& value);

// None or absent: none. A tuple (pattern, phase) of a sequence of numbers and
// a number; anything else: none. Never raises.
std::optional<PyDashing> parse_dashing(const pybind11::handle& value);

// The strict reading of the same, for the dashing_style setter: None gives
// none, anything but a (pattern, phase) tuple raises TypeError
// "argument 'dashing_style': ...".
std::optional<PyDashing> dashing_from_setter(const pybind11::handle& value);

// None: no path. Otherwise a sequence of segments, each a sequence whose first
// element is a one-character str and whose further elements give the points
// (one element holding a list of points or one point, or one point per
// element). TypeError on the first malformed segment.
std::optional<PyPath> parse_original_path(const pybind11::handle& value);

// None, or a new list of tuples (command, (x, y), ...).
pybind11::object original_path_to_py(const PyPath* path);
// The same of a laid-out path. Its commands are bytes; one above ASCII is
// read as Latin-1.
pybind11::object original_path_to_py(const PackedPath& path);

// A marked-content tag: the name of a literal-like object, or a str.
// TypeError for anything else.
PSLiteral tag_from_py(const pybind11::handle& obj);

}  // namespace vostrel::py_bind::layout
