// Layout values as new Python objects, and the text forms of representations.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout/py_lt_item.h"

namespace vostrel::py_bind::layout {

// A tuple of floats (boxes, matrices, points).
template <size_t N>
pybind11::tuple floats_to_py(const std::array<double, N>& values) {
  pybind11::tuple t(N);
  for (size_t i = 0; i < N; ++i) t[i] = pybind11::float_(values[i]);
  return t;
}
inline pybind11::tuple point_to_py(const PyPoint& p) { return floats_to_py(p); }

// A new list of floats.
pybind11::list float_list(const std::vector<double>& values);
// A new list of floats, or None.
pybind11::object color_to_py(const PyColor& color);
pybind11::object color_to_py(const LTColor& color);
// A new list of (x, y) tuples.
pybind11::list points_to_py(const std::vector<PyPoint>& points);
pybind11::object optional_int(const std::optional<int32_t>& v);
pybind11::object optional_str(const std::optional<std::string>& v);
pybind11::object optional_str(const LTName& v);
// Text from the core as a str (bad UTF-8 replaced).
pybind11::str text_to_py(std::string_view text);
// The same for a character's font name: the last name's str is reused, as
// the characters of a page share a handful of names (and mostly one shared
// text, found by its address before its bytes are compared).
pybind11::str font_name_to_py(const LTFontName& name);

// The quoted form of representations: the text in double quotes with
// backslash, quote, tab, CR, LF and NUL escaped, and every character that
// is not printable (control, format, separators but the space, unassigned,
// private use, surrogates) or is a grapheme extender written \u{hex}.
std::string quoted(std::string_view text);

// "(a, b, c)" with each number in the tuple form.
std::string tuple_text(const double* values, size_t n);

}  // namespace vostrel::py_bind::layout
