/*
 * Turns layout values into new Python objects and builds the text that representations are made
 * of. An optional without a value becomes None, and text goes through one lossy UTF-8 conversion.
 * Font names add a single-entry cache in static variables, which is why that path depends on the
 * interpreter lock. The two representation helpers work on plain C++ strings and leave it to their
 * callers to make the Python str.
 */
#include "layout/py_values.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>

#include "convert/py_text.h"
#include "lib/number_format.h"
#include "utils/icu_library.h"

namespace py = pybind11;

namespace vostrel::py_bind::layout {

py::list float_list(const std::vector<double>& values) {
  py::list out(values.size());
  for (size_t i = 0; i < values.size(); ++i) out[i] = py::float_(values[i]);
  return out;
}

py::object color_to_py(const PyColor& color) {
  if (!color) return py::none();
  return float_list(*color);
}

py::object color_to_py(const LTColor& color) {
  if (!color) return py::none();
  py::list out(color.size());
  for (size_t i = 0; i < color.size(); ++i) out[i] = py::float_(color[i]);
  return out;
}

py::list points_to_py(const std::vector<PyPoint>& points) {
  py::list out(points.size());
  for (size_t i = 0; i < points.size(); ++i) out[i] = point_to_py(points[i]);
  return out;
}

py::object optional_int(const std::optional<int32_t>& v) {
  if (!v) return py::none();
  return py::int_(*v);
}

py::object optional_str(const std::optional<std::string>& v) {
  if (!v) return py::none();
  return text_to_py(*v);
}

py::object optional_str(const LTName& v) {
  if (!v) return py::none();
  return text_to_py(*v);
}

py::str text_to_py(std::string_view text) { return convert::utf8_lossy_str(text); }

py::str font_name_to_py(const LTFontName& name) {
  // Only used with the interpreter lock held. The object is never released:
  // a release at exit would come after the interpreter is gone. `last_name`
  // shares the text it was made from, so an address seen again is that text.
  static LTFontName last_name;
  static PyObject* last = nullptr;
  if (last == nullptr || (&name.str() != &last_name.str() && name.str() != last_name.str())) {
    py::str made = text_to_py(name.str());
    // The new str exists before the old one is dropped, so a throw while making it leaves the
    // cache as it was. On the first call `last` is null, which Py_XDECREF accepts.
    Py_XDECREF(last);
    last = made.release().ptr();
    last_name = name;
  }
  // The cache keeps its own reference; the caller gets an additional one.
  return py::reinterpret_borrow<py::str>(last);
}

namespace {

bool shown_escaped(UChar32 c) {
  const IcuLibrary& icu = IcuLibrary::require();
  // Tested before the category, because a combining mark such as U+0301 has a category that the
  // switch below would let through.
  if (icu.has_binary_property(c, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (icu.char_type(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
      return true;
    case U_SPACE_SEPARATOR:
      return c != ' ';
    default:
      return false;
  }
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  // U8_NEXT works with int32_t offsets, so at most INT32_MAX bytes are quoted.
  const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // U8_NEXT yields a negative value for an ill-formed sequence but still moves `i` forward, so
    // the loop ends on any input.
    if (c < 0) c = 0xFFFD;
    // Each `continue` goes on with the while loop, past the general handling below the switch.
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (shown_escaped(c)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else if (c == 0xFFFD) {
      out += "\xEF\xBF\xBD";  // also stands for bytes that are not UTF-8
    } else {
      out.append(text.data() + start, static_cast<size_t>(i - start));
    }
  }
  out += '"';
  return out;
}

std::string tuple_text(const double* values, size_t n) {
  std::string out = "(";
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    out += format_tuple(values[i]);
  }
  out += ')';
  return out;
}

}  // namespace vostrel::py_bind::layout
