/*
 * Reads the Python dicts and sequences that describe table settings, explicit lines and page
 * geometries into the core's structs. parse_table_settings starts from the defaults and looks up
 * each key in the constant tables below, whose member pointers say which field to write; text
 * settings go through apply_text_entries, whether they come nested or with a "text_" prefix. The
 * lenient readers try a conversion and skip or refuse the item as a whole, while the settings
 * readers let the conversion's own error through. Conversions can run Python code, so dicts are
 * copied before they are walked.
 */
#include "params/table_params.h"

#include <cmath>
#include <optional>
#include <utility>

#include "lib/arg_convert.h"
#include "params/body_values.h"

namespace py = pybind11;

namespace vostrel::py_bind::params {

namespace {

// Below this an explicit edge counts as having no extent in x (or y).
constexpr double kExplicitAxisEpsilon = 1e-9;

using Entries = std::vector<std::pair<py::object, py::object>>;

// Pairs a Python key with the member it sets. A separate table for each member type lets one
// find_key serve them all, while the branch that uses the table picks the matching conversion.
template <class Field>
struct KeyField {
  const char* key;
  Field field;
};

// The entry of `table` for `key`, or null.
template <class Field, size_t N>
const KeyField<Field>* find_key(const KeyField<Field> (&table)[N], const std::string& key) {
  // A linear scan is enough for tables this small; the match is exact and case-sensitive.
  for (const KeyField<Field>& k : table)
    if (key == k.key) return &k;
  return nullptr;
}

// Text-settings keys by the type of their value ("x_tolerance",
// "y_tolerance" and "tolerance" are handled apart).
constexpr KeyField<bool TextSettings::*> kTextFlagKeys[] = {
    {"keep_blank_chars", &TextSettings::keep_blank_chars}, {"use_text_flow", &TextSettings::use_text_flow},
    {"vertical_ttb", &TextSettings::vertical_ttb},         {"horizontal_ltr", &TextSettings::horizontal_ltr},
    {"expand_ligatures", &TextSettings::expand_ligatures}, {"layout", &TextSettings::layout},
};
constexpr KeyField<std::optional<double> TextSettings::*> kTextRatioKeys[] = {
    {"x_tolerance_ratio", &TextSettings::x_tolerance_ratio},
    {"y_tolerance_ratio", &TextSettings::y_tolerance_ratio},
};
constexpr KeyField<TextDir TextSettings::*> kTextDirKeys[] = {
    {"line_dir", &TextSettings::line_dir},
    {"char_dir", &TextSettings::char_dir},
};
// Kept apart from kTextDirKeys because these fields are optional and so have a different
// member-pointer type; the accepted texts are the same.
constexpr KeyField<std::optional<TextDir> TextSettings::*> kTextRotatedDirKeys[] = {
    {"line_dir_rotated", &TextSettings::line_dir_rotated},
    {"char_dir_rotated", &TextSettings::char_dir_rotated},
};

// Table-settings keys with a real value: the field, and for the keys that
// set both axes the second one.
struct RealFields {
  double TableSettings::*field;
  // Null for a key that sets a single field, so it must be tested before use.
  double TableSettings::*also;
};
// Entries are applied in dict order, so a later one wins: {"snap_tolerance": 5,
// "snap_x_tolerance": 2} ends with x = 2 and y = 5, while the reverse order ends with 5 for both.
constexpr KeyField<RealFields> kRealKeys[] = {
    {"snap_tolerance", {&TableSettings::snap_x_tolerance, &TableSettings::snap_y_tolerance}},
    {"snap_x_tolerance", {&TableSettings::snap_x_tolerance, nullptr}},
    {"snap_y_tolerance", {&TableSettings::snap_y_tolerance, nullptr}},
    {"join_tolerance", {&TableSettings::join_x_tolerance, &TableSettings::join_y_tolerance}},
    {"join_x_tolerance", {&TableSettings::join_x_tolerance, nullptr}},
    {"join_y_tolerance", {&TableSettings::join_y_tolerance, nullptr}},
    {"edge_min_length", {&TableSettings::edge_min_length, nullptr}},
    {"edge_min_length_prefilter", {&TableSettings::edge_min_length_prefilter, nullptr}},
    {"intersection_tolerance",
     {&TableSettings::intersection_x_tolerance, &TableSettings::intersection_y_tolerance}},
    {"intersection_x_tolerance", {&TableSettings::intersection_x_tolerance, nullptr}},
    {"intersection_y_tolerance", {&TableSettings::intersection_y_tolerance, nullptr}},
};
constexpr KeyField<size_t TableSettings::*> kCountKeys[] = {
    {"min_words_vertical", &TableSettings::min_words_vertical},
    {"min_words_horizontal", &TableSettings::min_words_horizontal},
};
constexpr KeyField<std::string TableSettings::*> kStrategyKeys[] = {
    {"vertical_strategy", &TableSettings::vertical_strategy},
    {"horizontal_strategy", &TableSettings::horizontal_strategy},
};
constexpr KeyField<std::vector<ExplicitLine> TableSettings::*> kLineKeys[] = {
    {"explicit_vertical_lines", &TableSettings::explicit_vertical_lines},
    {"explicit_horizontal_lines", &TableSettings::explicit_horizontal_lines},
};

// Applies the text-settings entries in order; "tolerance" goes last, to the
// axes these entries did not set themselves.
void apply_text_entries(TextSettings& ts, const Entries& entries) {
  // Held back until the loop ends, so that the position of "tolerance" among the entries does not
  // matter: with {"tolerance": 5, "x_tolerance": 1} in either order, x becomes 1 and y becomes 5.
  std::optional<double> tolerance;
  bool x_given = false;
  bool y_given = false;
  for (const auto& [key_obj, value] : entries) {
    // A key that matches no branch below is ignored and its value is never converted, so a bad
    // value under an unknown key raises nothing.
    const std::string key = str_value(key_obj);
    if (key == "x_tolerance") {
      ts.x_tolerance = f64_value(value);
      x_given = true;
    } else if (key == "y_tolerance") {
      ts.y_tolerance = f64_value(value);
      y_given = true;
    } else if (key == "tolerance") {
      tolerance = f64_value(value);
    } else if (const auto* k = find_key(kTextRatioKeys, key)) {
      ts.*k->field = f64_value(value);
    } else if (const auto* k = find_key(kTextFlagKeys, key)) {
      ts.*k->field = strict_bool_value(value);
    } else if (const auto* k = find_key(kTextDirKeys, key)) {
      ts.*k->field = parse_text_dir(str_value(value));
    } else if (const auto* k = find_key(kTextRotatedDirKeys, key)) {
      ts.*k->field = parse_text_dir(str_value(value));
    } else if (key == "split_at_punctuation") {
      ts.split_at_punctuation = str_value(value);
    }
  }
  if (tolerance) {
    if (!x_given) ts.x_tolerance = *tolerance;
    if (!y_given) ts.y_tolerance = *tolerance;
  }
}

std::vector<ExplicitLine> lines_or_none(const py::handle& value) {
  if (value.is_none()) return {};
  return parse_explicit_lines(value);
}

// A curve's "pts": a sequence of (x, y) tuples, converted strictly.
std::vector<Point> explicit_curve_points(const py::handle& pts) {
  // A str passes is_sequence, so it has to be refused before that test.
  if (PyUnicode_Check(pts.ptr())) throw py::type_error("Can't extract `str` to `Vec`");
  if (!is_sequence(pts))
    throw py::type_error("'" + std::string(Py_TYPE(pts.ptr())->tp_name) +
                         "' object cannot be converted to 'Sequence'");
  // A length that cannot be taken raises here, unlike in for_each_item, which would treat the
  // sequence as empty.
  const Py_ssize_t n = PyObject_Length(pts.ptr());
  if (n < 0) throw py::error_already_set();
  std::vector<Point> points;
  for (Py_ssize_t i = 0; i < n; ++i) {
    // The checked fetch matters: converting an earlier point can run Python code that shortens the
    // sequence, and this then raises instead of reading past its end.
    py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(pts.ptr(), i));
    if (!item) throw py::error_already_set();
    if (!PyTuple_Check(item.ptr()))
      throw py::type_error("'" + std::string(Py_TYPE(item.ptr())->tp_name) +
                           "' object cannot be converted to 'PyTuple'");
    const Py_ssize_t len = PyTuple_GET_SIZE(item.ptr());
    if (len != 2)
      throw py::value_error("expected tuple of length 2, but got tuple of length " + std::to_string(len));
    points.push_back(Point{f64_value(PyTuple_GET_ITEM(item.ptr(), 0)), f64_value(PyTuple_GET_ITEM(item.ptr(), 1))});
  }
  return points;
}

// One dict item of an explicit-lines list; nullopt when it is skipped.
std::optional<ExplicitLine> explicit_line_from_dict(const py::handle& d) {
  // "pts" takes precedence over the other keys, and its mere presence decides: a malformed or None
  // value raises, while bad coordinates further down only cause the dict to be skipped.
  if (std::optional<py::object> pts = dict_item(d, "pts")) return ExplicitLine::curve(explicit_curve_points(*pts));
  std::optional<py::object> type_value = dict_item(d, "object_type");
  const std::optional<std::string> object_type = type_value ? as_utf8(*type_value) : std::nullopt;
  const std::optional<double> x0 = dict_number(d, "x0");
  const std::optional<double> x1 = dict_number(d, "x1");
  const std::optional<double> top = dict_number(d, "top");
  const std::optional<double> bottom = dict_number(d, "bottom");
  // All four coordinates are needed; one that is absent or does not convert drops the whole item
  // without an error.
  if (!x0 || !x1 || !top || !bottom) return std::nullopt;
  // A rectangle needs only its box, so width, height and orientation are not read for it. Note the
  // order x0, top, x1, bottom. An absent object_type compares unequal and goes on as an edge.
  if (object_type == "rect") return ExplicitLine::rect(BBox{*x0, *top, *x1, *bottom});

  EdgeObj e;
  e.x0 = *x0;
  e.x1 = *x1;
  e.top = *top;
  e.bottom = *bottom;
  // A width or height that is absent or does not convert is derived from the coordinates: x0 = 10
  // and x1 = 60 give a width of 50. The result keeps its sign when the ends are reversed.
  e.width = dict_number(d, "width").value_or(*x1 - *x0);
  e.height = dict_number(d, "height").value_or(*bottom - *top);
  std::optional<py::object> orientation_value = dict_item(d, "orientation");
  const std::optional<std::string> orientation = orientation_value ? as_utf8(*orientation_value) : std::nullopt;
  // An orientation of "v" or "h" is taken at its word, even against the coordinates. Otherwise the
  // extent decides: x0 = x1 = 100 with top = 50 and bottom = 200 is vertical. The x test comes
  // first, so a single point also counts as vertical, and a slanted line keeps the default of
  // EdgeObj.
  if (orientation == "v") {
    e.orientation = Orientation::Vertical;
  } else if (orientation == "h") {
    e.orientation = Orientation::Horizontal;
  } else if (std::fabs(*x0 - *x1) < kExplicitAxisEpsilon) {
    e.orientation = Orientation::Vertical;
  } else if (std::fabs(*top - *bottom) < kExplicitAxisEpsilon) {
    e.orientation = Orientation::Horizontal;
  }
  // Replaces whatever object_type the dict had.
  e.object_type = "explicit_edge";
  return ExplicitLine::edge(e);
}

// Reads the tuple's own storage, so methods overridden by a tuple subclass play no part here. A
// tuple that fails is tried again by four_numbers_sequence.
std::optional<std::array<double, 4>> four_numbers_tuple(const py::handle& obj) {
  if (!PyTuple_Check(obj.ptr()) || PyTuple_GET_SIZE(obj.ptr()) != 4) return std::nullopt;
  std::array<double, 4> out{};
  for (Py_ssize_t i = 0; i < 4; ++i) {
    std::optional<double> v = as_f64(PyTuple_GET_ITEM(obj.ptr(), i));
    if (!v) return std::nullopt;
    out[static_cast<size_t>(i)] = *v;
  }
  return out;
}

// Any sequence but a str whose items all convert, when it has four of them.
std::optional<std::array<double, 4>> four_numbers_sequence(const py::handle& obj) {
  if (PyUnicode_Check(obj.ptr()) || !is_sequence(obj)) return std::nullopt;
  const Py_ssize_t n = PyObject_Length(obj.ptr());
  if (n < 0) {
    // The caller goes on to raise its own error or none at all, so the pending one must not be
    // left behind.
    PyErr_Clear();
    return std::nullopt;
  }
  std::vector<double> values;
  for (Py_ssize_t i = 0; i < n; ++i) {
    py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(obj.ptr(), i));
    if (!item) {
      PyErr_Clear();
      return std::nullopt;
    }
    std::optional<double> v = as_f64(item);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  // Counted only after the items have been converted, so a sequence of five numbers is read to its
  // end and then refused.
  if (values.size() != 4) return std::nullopt;
  return std::array<double, 4>{values[0], values[1], values[2], values[3]};
}

PageGeometry geometry_from_dict(const py::handle& d) {
  // Both required keys are looked up before anything is converted, so a missing mediabox is
  // reported ahead of a malformed page_bbox. The optional keys are converted next, and their
  // errors come before those of the boxes.
  std::optional<py::object> page_bbox = dict_item(d, "page_bbox");
  if (!page_bbox) throw py::value_error("geometry missing page_bbox");
  std::optional<py::object> mediabox = dict_item(d, "mediabox");
  if (!mediabox) throw py::value_error("geometry missing mediabox");
  double initial_doctop = 0.0;
  if (std::optional<py::object> v = dict_item(d, "initial_doctop")) initial_doctop = f64_value(*v);
  bool force_crop = false;
  if (std::optional<py::object> v = dict_item(d, "force_crop")) force_crop = strict_bool_value(*v);
  const auto page = parse_bbox(*page_bbox, "page_bbox");
  const auto media = parse_bbox(*mediabox, "mediabox");
  return make_page_geometry(page, media, initial_doctop, force_crop);
}

PageGeometry geometry_from_sequence(const py::handle& s) {
  const Py_ssize_t n = PyObject_Length(s.ptr());
  // A failed length leaves n at -1, which the next test refuses with the ValueError; the original
  // error has to be cleared first.
  if (n < 0) PyErr_Clear();
  if (n != 4) throw py::value_error("geometry must be a 4-item sequence");
  // All four items are fetched and owned before the first conversion, because a conversion can run
  // Python code that changes the sequence. The positions are page_bbox, mediabox, initial_doctop,
  // force_crop.
  std::array<py::object, 4> items;
  for (Py_ssize_t i = 0; i < 4; ++i) {
    items[static_cast<size_t>(i)] = py::reinterpret_steal<py::object>(PySequence_GetItem(s.ptr(), i));
    if (!items[static_cast<size_t>(i)]) throw py::error_already_set();
  }
  const double initial_doctop = f64_value(items[2]);
  const bool force_crop = strict_bool_value(items[3]);
  const auto page = parse_bbox(items[0], "page_bbox");
  const auto media = parse_bbox(items[1], "mediabox");
  return make_page_geometry(page, media, initial_doctop, force_crop);
}

}  // namespace

TableSettings parse_table_settings(const py::handle& table_settings) {
  // Settings are built in this local value, so when an entry raises, the caller gets no
  // half-filled result.
  TableSettings s = TableSettings::defaults();
  if (is_absent(table_settings) || table_settings.is_none()) return s;
  if (!PyDict_Check(table_settings.ptr())) throw py::value_error("table_settings must be a dict when provided");
  for (const auto& [key_obj, value] : dict_entries(table_settings)) {
    const std::string key = str_value(key_obj);
    if (const auto* k = find_key(kStrategyKeys, key)) {
      s.*k->field = str_value(value);
    } else if (const auto* k = find_key(kRealKeys, key)) {
      const double v = f64_value(value);
      s.*k->field.field = v;
      // "snap_tolerance", "join_tolerance" and "intersection_tolerance" set both axes from the one
      // value converted above.
      if (k->field.also != nullptr) s.*k->field.also = v;
    } else if (const auto* k = find_key(kCountKeys, key)) {
      s.*k->field = usize_value(value);
    } else if (const auto* k = find_key(kLineKeys, key)) {
      s.*k->field = lines_or_none(value);
    } else if (key == "text_settings") {
      if (value.is_none()) continue;
      if (!PyDict_Check(value.ptr())) throw py::value_error("text_settings must be a dict when provided");
      // Merges into the text settings gathered so far: fields this dict does not name keep the
      // values of earlier entries.
      apply_text_settings_from_dict(s.text_settings, value);
    } else if (key == "text_layout") {
      if (!value.is_none()) s.text_settings.layout = strict_bool_value(value);
    } else if (key.rfind("text_", 0) == 0) {
      // Each prefixed key is a text-settings dict of its own entry.
      Entries one;
      // Drops the five characters of "text_", so "text_x_tolerance" becomes "x_tolerance". Since
      // every call sees one entry, "text_tolerance" sets both axes even after "text_x_tolerance":
      // the values 1 for x and then 3 for both end as 3 and 3.
      one.emplace_back(py::str(key.substr(5)), value);
      apply_text_entries(s.text_settings, one);
    }
  }
  return s;
}

void apply_text_settings_from_dict(TextSettings& ts, const py::handle& dict) {
  // Works on `ts` in place, so entries applied before one that raises stay applied.
  apply_text_entries(ts, dict_entries(dict));
}

TextDir parse_text_dir(const std::string& text) {
  if (text == "ttb") return TextDir::Ttb;
  if (text == "btt") return TextDir::Btt;
  if (text == "ltr") return TextDir::Ltr;
  if (text == "rtl") return TextDir::Rtl;
  throw py::value_error("Invalid text direction: " + text);
}

std::vector<ExplicitLine> parse_explicit_lines(const py::handle& obj) {
  if (obj.is_none()) return {};
  if (!is_sequence(obj)) throw py::value_error("explicit lines must be a list/tuple");
  std::vector<ExplicitLine> lines;
  for_each_item(obj, [&](const py::object& item) {
    // Tried before the dict test, and whatever float() takes counts, so True becomes a line at
    // 1.0. An item that is neither a number nor a dict is skipped: [100, None] gives one line.
    if (std::optional<double> v = as_f64(item)) {
      lines.push_back(ExplicitLine::coord(*v));
    } else if (PyDict_Check(item.ptr())) {
      if (std::optional<ExplicitLine> line = explicit_line_from_dict(item)) lines.push_back(std::move(*line));
    }
  });
  return lines;
}

std::array<double, 4> parse_bbox(const py::handle& obj, const char* label) {
  // The tuple reader comes first as the direct route; both readers report failure as nullopt, so
  // the caller sees one message that names `label`, whatever went wrong.
  if (auto box = four_numbers_tuple(obj)) return *box;
  if (auto box = four_numbers_sequence(obj)) return *box;
  throw py::value_error(std::string(label) + " must be a 4-tuple/list of floats");
}

std::vector<PageGeometry> parse_page_geometries(const py::handle& obj) {
  if (!is_sequence(obj)) throw py::value_error("geometries must be a list/tuple");
  std::vector<PageGeometry> out;
  // Unlike explicit lines, an item of the wrong kind raises here, so the result has one geometry
  // for each item and keeps their order.
  for_each_item(obj, [&](const py::object& item) {
    if (PyDict_Check(item.ptr())) {
      out.push_back(geometry_from_dict(item));
    } else if (is_sequence(item)) {
      out.push_back(geometry_from_sequence(item));
    } else {
      throw py::value_error("geometry must be a dict or 4-item sequence");
    }
  });
  return out;
}

// Both geometry readers end here, so the mapping from positions to fields is written once. Values
// are stored as given, without a check of their range or order.
PageGeometry make_page_geometry(const std::array<double, 4>& page_bbox, const std::array<double, 4>& mediabox,
                                double initial_doctop, bool force_crop) {
  PageGeometry g;
  g.page_bbox = BBox{page_bbox[0], page_bbox[1], page_bbox[2], page_bbox[3]};
  g.mediabox = Rect{mediabox[0], mediabox[1], mediabox[2], mediabox[3]};
  g.initial_doctop = initial_doctop;
  g.force_crop = force_crop;
  return g;
}

}  // namespace vostrel::py_bind::params
